// The parts of the picture that are the watch's own: the text panel and
// the status band; the glyphs come from the proof-page library.
#include "watch/picture.h"

#include <algorithm>
#include <cstddef>

namespace sv::watch {
namespace {

// Builds the images the watch shows: glyph_page asks the proof-page library for the glyphs,
// text_panel draws lines in place of a page, and with_status puts a band of lines under either.
// Width, height and drawing of lines share this scale and margin, so the space measured for a text
// is the space it is drawn in; a change to one of those helpers must be made in the others.
constexpr int text_scale = 2;
constexpr int margin = 8;
constexpr font::Rgb band_paper{236, 236, 236};
constexpr font::Rgb alarm{200, 20, 20};

font::Rgb tone_colour(Tone t) {
  switch (t) {
    case Tone::Alarm:
      return alarm;
    case Tone::Quiet:
      return font::page_colour::note;
    case Tone::Plain:
      break;
  }
  return font::page_colour::ink;
}

// Pixels are three bytes each, row after row without padding: 4 by 2 gives rows of 12 bytes and 24
// in all. The height must be at least 1, as the first row is painted unconditionally.
font::RgbImage blank(int width, int height, font::Rgb paper) {
  font::RgbImage image;
  image.width = width;
  image.height = height;
  // One row painted, then copied: pictures are large.
  const size_t row = static_cast<size_t>(3) * width;
  image.rgb.resize(row * height);
  for (size_t x = 0; x < row; x += 3) std::copy(paper.begin(), paper.end(), image.rgb.begin() + x);
  for (int y = 1; y < height; ++y) std::copy_n(image.rgb.begin(), row, image.rgb.begin() + y * row);
  return image;
}

int lines_width(const std::vector<TextLine>& lines) {
  int w = 0;
  for (const TextLine& l : lines) w = std::max(w, font::text_width(l.text, text_scale));
  return w + 2 * margin;
}

void draw_lines(font::RgbImage& image, int top, const std::vector<TextLine>& lines) {
  int y = top + margin;
  for (const TextLine& l : lines) {
    font::draw_text(image, margin, y, l.text, text_scale, tone_colour(l.tone));
    y += font::text_height(text_scale);
  }
}

// Even no lines give a height of 16, the two margins of 8.
int lines_height(const std::vector<TextLine>& lines) {
  return static_cast<int>(lines.size()) * font::text_height(text_scale) + 2 * margin;
}

}  // namespace

// Makes that many empty lines so that the height comes from the same formula with_status uses.
int status_height(size_t lines) { return lines_height(std::vector<TextLine>(lines)); }

// Starts at the glyph in view and wraps round: codes 65, 66, 67 with focus 1 give "BCA". Codes
// outside 33 to 255 are skipped and do not count towards the limit, and no position is used twice.
std::string default_text(const std::vector<int>& codes, const View& view) {
  std::string text;
  const size_t n = codes.size();
  const size_t first =
      view.all || n == 0 ? 0 : static_cast<size_t>(std::clamp<int>(view.focus, 0, n - 1));
  for (size_t k = 0; k < n && text.size() < default_text_glyphs; ++k)
    if (int c = codes[(first + k) % n]; c > 32 && c < 256) text += static_cast<char>(c);
  return text;
}

bool glyph_page(const GoodRun& run, const View& view, const std::string& text, font::RgbImage* page,
                int* used_enlargement, std::string* error) {
  font::PageRequest request;
  request.fonts = {run.font};
  if (!run.tfm.empty()) request.tfms = {run.tfm};
  if (!text.empty()) request.texts = {text};
  request.enlargement = view.enlargement;
  // The focus is pulled into range, so 7 among three glyphs means the last one. The test for empty
  // codes is needed because clamp must not get an upper bound of -1.
  if (!view.all && !run.codes.empty())
    request.focus =
        run.codes[static_cast<size_t>(std::clamp<int>(view.focus, 0, run.codes.size() - 1))];
  font::PageReport report;
  // On failure used_enlargement keeps its old value; on success it may be null.
  if (!font::render_proof_page(request, page, error, &report)) return false;
  if (used_enlargement) *used_enlargement = report.enlargement;
  return true;
}

font::RgbImage text_panel(const std::vector<TextLine>& lines) {
  font::RgbImage image = blank(lines_width(lines), lines_height(lines), font::page_colour::paper);
  draw_lines(image, 0, lines);
  return image;
}

font::RgbImage with_status(const font::RgbImage& page, const std::vector<TextLine>& status) {
  int band = lines_height(status);
  // As wide as the wider part: a page of 100 over lines of 180 gives 180, with plain paper to the
  // right of the page.
  font::RgbImage image = blank(std::max(page.width, lines_width(status)), page.height + band,
                               font::page_colour::paper);
  // Copied row by row because the two images may differ in width, so their rows start at different
  // offsets.
  for (int y = 0; y < page.height; ++y)
    std::copy_n(
        page.rgb.begin() + static_cast<ptrdiff_t>(3) * y * page.width, 3 * page.width,
        image.rgb.begin() + static_cast<ptrdiff_t>(3) * ((y + page_top) * image.width + page_left));
  // The band is filled before its lines are drawn, or it would cover them.
  font::fill_rect(image, 0, page.height, image.width, band, band_paper);
  draw_lines(image, page.height, status);
  return image;
}

}  // namespace sv::watch
