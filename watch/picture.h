// The watch's picture, the same for the window and the PNG image: the page
// of the last good run drawn by the proof-page library (one glyph large,
// or every glyph, and the line of text), or the report of the run's first
// error in its place, and under either a band of status lines (the run,
// the glyph in view, a run that failed and left the earlier picture).
// Owns none of the drawing of glyphs: that is the library's.
#pragma once

#include <string>
#include <vector>

#include "fontutil/proof_page.h"

namespace sv::watch {

// What the viewer chose with the keys.
struct View {
  bool all = false;     // every glyph, not one
  int focus = 0;        // index into the run's glyph codes
  int enlargement = 0;  // 0: the library's choice
};

// A good run's font, kept so that it can be drawn again after later runs.
struct GoodRun {
  std::string font;        // the glyph file, copied
  std::string tfm;         // its metrics, copied; empty when there were none
  std::string name;        // the glyph file's name as sv wrote it
  std::vector<int> codes;  // its glyph codes, in order
  std::string time;        // when it ran, HH:MM:SS
  double seconds = 0;      // how long it took
};

// The text set in the font when -t gives none: a few of its glyphs in code
// order from the one in view on (from the first when all are in view).
constexpr int default_text_glyphs = 10;
std::string default_text(const std::vector<int>& codes, const View& view);

// The page of the run as the view asks; false with the library's message
// when it cannot be drawn. used_enlargement gets the enlargement drawn at.
bool glyph_page(const GoodRun& run, const View& view, const std::string& text, font::RgbImage* page,
                int* used_enlargement, std::string* error);

enum class Tone { Plain, Alarm, Quiet };
struct TextLine {
  std::string text;
  Tone tone = Tone::Plain;
};

// Lines of text on paper, as large as they are legible on a screen.
font::RgbImage text_panel(const std::vector<TextLine>& lines);

// The height of a band of that many status lines.
int status_height(size_t lines);

// The page with the status lines in a band under it.
font::RgbImage with_status(const font::RgbImage& page, const std::vector<TextLine>& status);

// Where the page starts in a picture made by with_status.
constexpr int page_left = 0, page_top = 0;

}  // namespace sv::watch
