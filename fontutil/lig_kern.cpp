// The setting of a line: words through the ligature and kern program, one
// pair at a time, as a list of pending characters in front of a cursor.
#include "fontutil/lig_kern.h"

#include <algorithm>
#include <deque>

namespace sv::font {
namespace {

// The two boundaries stand in the list of pending characters like
// characters of their own.
constexpr int left_boundary = -1, right_boundary = -2;
// A word's ligatures are cut off after this many steps: a program that
// turns two characters into each other forever would not end otherwise.
constexpr int step_limit = 10000;

class WordSetter {
 public:
  WordSetter(const TfmFont& font, SetLine& line, int32_t missing_width)
      : font_(font), line_(line), missing_width_(missing_width) {}

  void set(std::string_view word) {
    std::deque<int> rest;
    for (char c : word) rest.push_back(static_cast<unsigned char>(c));
    if (font_.boundary_char >= 0) rest.push_back(right_boundary);
    int cur = font_.boundary_program >= 0 ? left_boundary : take(rest);
    int steps = 0;
    while (cur != right_boundary && !rest.empty()) {
      int next = rest.front();
      const LigKernStep* step = ++steps > step_limit ? nullptr : find_step(cur, next);
      if (steps > step_limit) line_.looped = true;
      if (step == nullptr) {
        emit(cur);
        cur = take(rest);
        continue;
      }
      if (step->is_kern()) {
        emit(cur);
        add_piece(SetPiece::Kern, 0, font_.kerns[static_cast<size_t>(step->kern_index())]);
        cur = take(rest);
        continue;
      }
      // A ligature: op is 4a + 2b + c, b keeping the left character, c the
      // right one, and a the number of characters passed over before the
      // cursor goes on.
      rest.pop_front();
      int op = step->op, pass = op >> 2;
      std::vector<int> made;
      if (op & 2) made.push_back(cur);
      made.push_back(step->remainder);
      if (op & 1) made.push_back(next);
      pass = std::min<int>(pass, static_cast<int>(made.size()) - 1);
      for (int i = 0; i < pass; ++i) emit(made[static_cast<size_t>(i)]);
      for (size_t i = made.size(); i-- > static_cast<size_t>(pass) + 1;) rest.push_front(made[i]);
      cur = made[static_cast<size_t>(pass)];
    }
    if (cur != right_boundary) emit(cur);
  }

 private:
  static int take(std::deque<int>& rest) {
    if (rest.empty()) return right_boundary;
    int c = rest.front();
    rest.pop_front();
    return c;
  }

  // The instruction of cur's program for the next character, if any.
  const LigKernStep* find_step(int cur, int next) const {
    if (cur == right_boundary) return nullptr;
    int at = cur == left_boundary ? font_.boundary_program : font_.program_start(cur);
    int next_code = next == right_boundary ? font_.boundary_char : next;
    if (at < 0 || next_code < 0) return nullptr;
    const int size = static_cast<int>(font_.program.size());
    // (A character's start has been followed through its redirection; the
    // left boundary's start is where its program is.)
    while (at >= 0 && at < size) {
      const LigKernStep& s = font_.program[static_cast<size_t>(at)];
      if (s.next == next_code && s.skip <= 128) {
        if (s.is_kern() && s.kern_index() >= static_cast<int>(font_.kerns.size())) return nullptr;
        return &s;
      }
      if (s.skip >= 128) break;
      at += s.skip + 1;
    }
    return nullptr;
  }

  void emit(int c) {
    if (c == left_boundary || c == right_boundary) return;
    const TfmChar& ch = font_.chars[static_cast<size_t>(c)];
    if (!ch.exists &&
        std::find(line_.missing.begin(), line_.missing.end(), c) == line_.missing.end())
      line_.missing.push_back(c);
    add_piece(SetPiece::Glyph, c, ch.exists ? ch.width : missing_width_);
  }

  void add_piece(SetPiece::Kind kind, int code, int32_t amount) {
    line_.pieces.push_back({kind, code, amount, line_.width});
    line_.width += amount;
  }

  const TfmFont& font_;
  SetLine& line_;
  int32_t missing_width_;
};

}  // namespace

SetLine set_line(const TfmFont& font, std::string_view text, int32_t missing_width) {
  SetLine line;
  WordSetter setter(font, line, missing_width);
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      line.pieces.push_back({SetPiece::Space, ' ', font.space(), line.width});
      line.width += font.space();
      ++at;
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    setter.set(text.substr(at, end - at));
    at = end;
  }
  return line;
}

}  // namespace sv::font
