// The runs of a watch and the picture of each.
#include "watch/watch_session.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fontutil/proof_font.h"
#include "watch/sv_runner.h"
#include "watch/transcript_files.h"

namespace sv::watch {
namespace fs = std::filesystem;
namespace {

// Runs sv once per call of run, decides what came of it, and draws the result. run builds the
// request, reads the transcript and the terminal text, and ends in one of three ways: an error is
// stored, fail records a reason, or take_good_run copies the font to the keep directory and makes
// it the current one. The last good run outlives later failures, so picture can show it again.
// press changes only the view; picture then draws it and notes the enlargement used, from which
// the next zoom starts.
std::string clock_time() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// A file that cannot be opened reads as empty.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A search list with its relative directories made absolute from `here`,
// for a run that happens elsewhere.
std::string absolute_list(const char* list, const std::string& here) {
  std::string out;
  std::stringstream in(list ? list : "");
  std::string dir;
  // Each entry gets a leading semicolon, ready to follow another list: with here as /h, "a;/b"
  // gives ";/h/a;/b". Empty entries are dropped.
  while (std::getline(in, dir, ';')) {
    if (dir.empty()) continue;
    bool absolute = dir[0] == '/' || dir[0] == '\\' || (dir.size() > 1 && dir[1] == ':');
    out += ';' + (absolute ? dir : (fs::path(here) / dir).lexically_normal().string());
  }
  return out;
}

// The directories of the files the first line names with a directory part
// ("examples/demo"), for a run elsewhere: it looks a file up along the
// search list by its name alone.
std::string named_directories(const std::string& first_line, const std::string& here) {
  std::string out, word;
  // The added blank ends the last word, which would otherwise go unexamined.
  for (char c : first_line + " ") {
    if (c != ' ' && c != ';' && c != '\t') {
      word += c == '\\' ? '/' : c;
      continue;
    }
    size_t slash = word.rfind('/');
    // A word with nothing after its slash names no file. With here as /h, "examples/demo" adds
    // ";/h/examples" if demo or demo.sv is a file there.
    if (slash != std::string::npos && slash + 1 < word.size()) {
      fs::path p = (fs::path(here) / word).lexically_normal();
      std::error_code ec;
      if (fs::is_regular_file(p, ec) || fs::is_regular_file(p.string() + ".sv", ec))
        out += ';' + p.parent_path().string();
    }
    word.clear();
  }
  return out;
}

std::string milliseconds(double seconds) {
  return std::to_string(static_cast<long>(seconds * 1000 + 0.5)) + " ms";
}

std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", s);
  return text;
}

// The newest transcript in dir written since `since`: for a run whose
// terminal does not name it.
std::optional<std::string> newest_log(const std::string& dir, fs::file_time_type since) {
  std::optional<std::string> best;
  fs::file_time_type best_time = since;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".log" || !e.is_regular_file(ec)) continue;
    auto t = e.last_write_time(ec);
    if (!ec && t >= best_time) best = e.path().string(), best_time = t;
  }
  return best;
}

// A checksum over size, offsets, dx and bitmap words, for telling whether a glyph changed between
// runs. It multiplies after mixing in each value, so their order counts too.
uint64_t raster_sum(const font::ProofGlyph& g) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(static_cast<uint32_t>(g.raster.width));
  mix(static_cast<uint32_t>(g.raster.height));
  mix(static_cast<uint32_t>(g.raster.x_offset));
  mix(static_cast<uint32_t>(g.raster.y_offset));
  mix(static_cast<uint32_t>(g.dx));
  for (uint32_t w : g.raster.words) mix(w);
  return h;
}

}  // namespace

// Finds a file a transcript names, relative to dir, with backslashes taken as slashes. The exact
// name wins; failing that, a regular file whose last path part differs only in case. A directory
// that cannot be read gives nothing.
std::optional<std::string> file_on_disk(const std::string& dir, const std::string& name) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  fs::path p(n);
  if (p.is_relative()) p = fs::path(dir) / p;
  p = p.lexically_normal();
  std::error_code ec;
  if (fs::is_regular_file(p, ec)) return p.string();
  const std::string leaf = lower(p.filename().string());
  for (const auto& e : fs::directory_iterator(p.parent_path(), ec))
    if (lower(e.path().filename().string()) == leaf && e.is_regular_file(ec))
      return e.path().string();
  return std::nullopt;
}

// Does one run and returns the line that reports it. The checks go in order: start failure, time
// limit, error, missing glyphs, success. The files read are noted right after the first, so a run
// that fails later still has its files watched.
std::string WatchSession::run() {
  const WatchOptions& o = setup_.options;
  RunRequest request;
  request.program = setup_.sv;
  request.args.push_back("-n");  // errors are reported, never asked about
  request.args.insert(request.args.end(), o.sv_options.begin(), o.sv_options.end());
  request.args.push_back(o.first_line);
  request.directory = setup_.run_dir;
  request.time_limit = o.time_limit;
  // The glyphs are shown here: the run shows nothing of its own.
  request.env["SV_SCREEN"] = "none";
  request.unset = {"SV_SCREEN_WAIT", "SV_SCREEN_PNG"};
  if (setup_.run_dir != setup_.here) {
    // here comes first and has no leading semicolon, so the pieces that begin with one can follow
    // directly.
    request.env["SVINPUT"] = setup_.here + named_directories(o.first_line, setup_.here) +
                             absolute_list(std::getenv("SVINPUT"), setup_.here);
    std::string bases = absolute_list(std::getenv("SVBAS"), setup_.here);
    // Cuts off the leading semicolon. With no list set, the variable is left alone.
    if (!bases.empty()) request.env["SVBAS"] = bases.substr(1);
  }
  run_time_ = clock_time();
  // A second of slack, so that a file stamped a little before this clock's reading still counts as
  // this run's.
  const auto started = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  RunOutcome outcome = run_with_limit(request);
  if (!outcome.started) return fail(outcome.failure);

  // The transcript, named by the run's last words, else the newest one.
  const int length = o.trap ? sv_trap_line_length : sv_line_length;
  std::vector<std::string> said = transcript_lines(outcome.terminal, length);
  std::optional<std::string> log_name = written_file(said, transcript_written);
  std::optional<std::string> log =
      log_name ? file_on_disk(setup_.run_dir, *log_name) : newest_log(setup_.run_dir, started);
  std::vector<std::string> lines;
  if (log) {
    lines = transcript_lines(read_file(*log), length);
    job_ = fs::path(*log).stem().string();
  }
  auto is_file = [&](const std::string& name) {
    return file_on_disk(setup_.run_dir, name).has_value();
  };
  FileTrace trace = trace_files(lines, is_file);
  read_.clear();
  for (const std::string& name : trace.opened)
    if (auto path = file_on_disk(setup_.run_dir, name)) read_.push_back(*path);
  // A run that does not go through may have read less than the one before:
  // until one goes through, the files of both are watched.
  for (const std::string& f : read_)
    if (std::find(watched_.begin(), watched_.end(), f) == watched_.end()) watched_.push_back(f);

  // Answered before the errors, because the stop itself can leave an error report in the
  // transcript.
  if (outcome.timed_out)
    return fail("the run took longer than " + seconds_text(o.time_limit) + " and was stopped");
  // An error before the transcript was opened is on the terminal only.
  std::optional<RunError> e = first_error(lines, trace);
  // The terminal's first error is preferred when the transcript has none or has a different
  // message.
  std::optional<RunError> on_terminal = first_error(said, trace_files(said, is_file));
  if (on_terminal && (!e || e->message != on_terminal->message)) e = on_terminal;
  if (e) {
    error_ = e;
    state_ = State::Error;
    std::string where = e->line > 0
                            ? (e->file.empty() ? std::string("line ") : e->file + ", line ") +
                                  std::to_string(e->line) + ": "
                            : "";
    return run_time_ + " " + where + e->message;
  }
  std::optional<std::string> glyphs = written_file(lines, glyphs_written);
  if (!glyphs) {
    std::string why = log ? "the run wrote no glyphs" : "the run wrote no transcript";
    if (outcome.exit_code > 0) why += " (exit status " + std::to_string(outcome.exit_code) + ")";
    if (outcome.signal > 0) why += " (ended by signal " + std::to_string(outcome.signal) + ")";
    // Its last words say why, when it ended without an error of the language.
    for (auto l = said.rbegin(); (outcome.exit_code >= 2 || outcome.signal > 0) && l != said.rend();
         ++l)
      if (!l->empty() && l->rfind(transcript_written, 0) != 0) {
        why += ": " + *l;
        break;
      }
    return fail(why);
  }
  std::optional<std::string> metrics = written_file(lines, metrics_written);
  return take_good_run(*glyphs, metrics ? *metrics : "", outcome.seconds);
}

// Leaves good_ alone, so the last picture stays and keys still work on it.
std::string WatchSession::fail(std::string why) {
  state_ = State::Failed;
  failure_ = std::move(why);
  std::string line = run_time_ + " " + failure_;
  if (good_) line += "; the picture of " + good_->time + " stays";
  return line;
}

// Takes over a finished run. The steps that can fail come first, and good_, sums_, watched_ and
// the view change only after them, so a failure leaves the earlier run's record in place.
std::string WatchSession::take_good_run(const std::string& glyph_file,
                                        const std::string& metric_file, double seconds) {
  std::optional<std::string> gf = file_on_disk(setup_.run_dir, glyph_file);
  if (!gf) return fail("the glyph file " + glyph_file + " is not there");
  std::string bytes = read_file(*gf);
  std::string why;
  // Read before the copy, so that a font that does not parse cannot overwrite the kept one.
  std::optional<font::ProofFont> font = font::read_proof_font(bytes, why);
  if (!font) return fail(glyph_file + ": " + why);

  // Kept under their own names, which the page may caption.
  GoodRun run;
  run.name = fs::path(*gf).filename().string();
  run.font = (fs::path(setup_.keep_dir) / run.name).string();
  std::error_code ec;
  fs::copy_file(*gf, run.font, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail("cannot keep " + run.name + ": " + ec.message());
  if (!metric_file.empty())
    if (auto tfm = file_on_disk(setup_.run_dir, metric_file)) {
      run.tfm = (fs::path(setup_.keep_dir) / fs::path(*tfm).filename()).string();
      fs::copy_file(*tfm, run.tfm, fs::copy_options::overwrite_existing, ec);
      // The metrics are optional: a failed copy only leaves the name empty.
      if (ec) run.tfm.clear();
    }
  std::vector<GlyphSum> sums;
  for (const font::ProofGlyph& g : font->glyphs) {
    run.codes.push_back(g.code);
    sums.push_back({g.code, raster_sum(g)});
  }
  run.time = run_time_;
  run.seconds = seconds;

  // The view follows the work: to the first glyph that changed, else it
  // stays on the glyph it showed.
  int keep_code = good_ && !good_->codes.empty() ? good_->codes[static_cast<size_t>(std::clamp<int>(
                                                       view_.focus, 0, good_->codes.size() - 1))]
                                                 : -1;
  // The first glyph in the font's order that is new or has another sum takes the focus: with 65
  // shown and only 66 changed, the view goes to 66. On the first good run nothing counts as
  // changed.
  for (const GlyphSum& s : sums) {
    auto old = std::find_if(sums_.begin(), sums_.end(),
                            [&](const GlyphSum& o) { return o.code == s.code; });
    if (good_ && (old == sums_.end() || old->sum != s.sum)) {
      keep_code = s.code;
      break;
    }
  }
  // Looked up by code, since a glyph added or removed shifts the positions; a code that is gone
  // gives 0.
  auto at = std::find(run.codes.begin(), run.codes.end(), keep_code);
  view_.focus = at == run.codes.end() ? 0 : static_cast<int>(at - run.codes.begin());
  // Must come after the comparison above, which needs the old codes and sums; run is moved from
  // and not used again.
  good_ = std::move(run);
  sums_ = std::move(sums);
  // Files that only earlier failed runs had read are dropped now.
  watched_ = read_;
  state_ = State::Good;
  error_.reset();
  return run_time_ + " " + good_->name + ": " + std::to_string(good_->codes.size()) +
         (good_->codes.size() == 1 ? " glyph" : " glyphs") + " in " + milliseconds(seconds);
}

// Changes the view and tells whether the picture must be drawn again. Keys do nothing before the
// first good run or while an error report is shown; after a failed run they still act on the
// picture that stays.
bool WatchSession::press(Key key) {
  if (!good_ || state_ == State::Error) return false;
  const int count = static_cast<int>(good_->codes.size());
  const View before = view_;
  // A view enlargement of 0 leaves the choice to the page, so zooming starts from the size last
  // drawn.
  const int e = used_enlargement_ > 0 ? used_enlargement_ : 1;
  switch (key) {
    case Key::Next:
      view_.focus = count ? (view_.focus + 1) % count : 0;
      view_.all = false;
      break;
    case Key::Previous:
      // Adding count first keeps the remainder from going negative: from 0 of 5 this gives 4.
      view_.focus = count ? (view_.focus + count - 1) % count : 0;
      view_.all = false;
      break;
    case Key::ZoomIn:
      // Steps grow with the size but are at least 1: 2 goes to 3 and 10 to 12; downwards, 10 goes
      // to 8 and 3 to 2.
      view_.enlargement = std::min(font::max_page_enlargement, e + std::max(1, e / 4));
      break;
    case Key::ZoomOut:
      view_.enlargement = std::max(1, e - std::max(1, e / 5));
      break;
    case Key::ToggleAll:
      view_.all = !view_.all;
      view_.enlargement = 0;
      break;
    case Key::Quit:
      return false;
  }
  return view_.focus != before.focus || view_.all != before.all ||
         view_.enlargement != before.enlargement;
}

std::string WatchSession::text() const {
  // A given text wins even when it is empty.
  if (setup_.options.text) return *setup_.options.text;
  return good_ ? default_text(good_->codes, view_) : "";
}

// An error replaces the page by its report; a failed run keeps the last good page and adds its
// reason. Drawing also sets used_enlargement_, which press reads.
font::RgbImage WatchSession::picture(int fit_height) {
  std::vector<TextLine> status;
  if (state_ == State::Error && error_) {
    std::vector<TextLine> report;
    std::vector<std::string> lines = describe(*error_);
    for (size_t i = 0; i < lines.size(); ++i)
      report.push_back({lines[i], i == 0                                   ? Tone::Alarm
                                  : i < lines.size() - error_->help.size() ? Tone::Plain
                                                                           : Tone::Quiet});
    status.push_back({"the run of " + run_time_ + " stopped at this error", Tone::Alarm});
    return with_status(text_panel(report), status);
  }
  font::RgbImage page;
  if (good_) {
    std::string why;
    bool drawn = glyph_page(*good_, view_, text(), &page, &used_enlargement_, &why);
    // A page at the library's own enlargement that would not fit is drawn
    // smaller, so that the glyph is seen whole; the keys zoom from there.
    const int room = fit_height - status_height(2);
    // Shrinks in proportion: at enlargement 8, a page 900 high with room for 600 is tried at 5.
    // The upper bound asks for less than was last used each time, and four tries are the limit.
    // view_ keeps its 0, so the next picture is fitted afresh.
    for (int tries = 0; drawn && fit_height > 0 && view_.enlargement == 0 && page.height > room &&
                        used_enlargement_ > 1 && tries < 4;
         ++tries) {
      View smaller = view_;
      smaller.enlargement =
          std::clamp(static_cast<int>(static_cast<int64_t>(used_enlargement_) * room / page.height),
                     1, used_enlargement_ - 1);
      drawn = glyph_page(*good_, smaller, text(), &page, &used_enlargement_, &why);
    }
    if (drawn) {
      std::string line = good_->name + " at " + good_->time + ", " + milliseconds(good_->seconds);
      if (!good_->codes.empty() && !view_.all) {
        int code = good_->codes[static_cast<size_t>(
            std::clamp<int>(view_.focus, 0, good_->codes.size() - 1))];
        line += "; glyph " + std::to_string(code);
        // Printable ASCII without the blank: 65 adds 'A', 32 adds nothing.
        if (code > 32 && code < 127) line += std::string(" '") + static_cast<char>(code) + "'";
        line +=
            ", " + std::to_string(view_.focus + 1) + " of " + std::to_string(good_->codes.size());
      }
      line += "; enlargement " + std::to_string(used_enlargement_);
      status.push_back({line, Tone::Plain});
    } else {
      page = text_panel({{"the glyphs cannot be drawn: " + why, Tone::Alarm}});
    }
  } else {
    page = text_panel({{state_ == State::NotRun ? "no run yet" : "no glyphs yet", Tone::Quiet}});
  }
  // Goes above the line about the page, which still describes the earlier good run.
  if (state_ == State::Failed)
    status.insert(status.begin(), {run_time_ + " " + failure_, Tone::Alarm});
  return with_status(page, status);
}

std::string WatchSession::title() const {
  std::string name = good_ ? good_->name : job_.empty() ? setup_.options.first_line : job_;
  std::string how = state_ == State::Good    ? ""
                    : state_ == State::Error ? ", stopped at an error"
                                             : ", failed";
  return "svwatch: " + name + " at " + run_time_ + how;
}

}  // namespace sv::watch
