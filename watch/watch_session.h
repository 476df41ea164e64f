// One watch: the runs of sv with svwatch's command line, what each gave
// (a good font, an error, a run that failed), the last good font kept in a
// directory of the watch's own so that it can be drawn again, the view the
// keys choose, and the picture and title the front ends show. Owns that
// state; the running, the reading of transcripts and the drawing are the
// other files' work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fontutil/proof_page.h"
#include "watch/command_line.h"
#include "watch/picture.h"
#include "watch/run_error.h"

namespace sv::watch {

enum class Key { Next, Previous, ZoomIn, ZoomOut, ToggleAll, Quit };

struct Setup {
  WatchOptions options;
  std::string sv;        // the program to run
  std::string here;      // where svwatch was started (absolute)
  std::string run_dir;   // where sv runs: here, or a scratch directory
  std::string keep_dir;  // where the last good font is kept
};

class WatchSession {
 public:
  explicit WatchSession(Setup setup) : setup_(std::move(setup)) {}

  // Runs sv once; the line that tells how it went.
  std::string run();
  // Applies a key; true when the picture changes.
  bool press(Key key);

  // What to show now; fit_height, when not 0, is the height the picture
  // should keep within.
  font::RgbImage picture(int fit_height = 0);
  std::string title() const;
  // The files the last runs read (absolute paths).
  const std::vector<std::string>& watched_files() const { return watched_; }
  // The last run gave no new picture of glyphs.
  bool failed() const { return state_ != State::Good; }
  // The run's job name (its transcript's name without ".log"); empty before a run.
  const std::string& job() const { return job_; }

 private:
  enum class State { NotRun, Good, Error, Failed };
  struct GlyphSum {
    int code;
    uint64_t sum;
  };

  std::string fail(std::string why);
  std::string take_good_run(const std::string& glyph_file, const std::string& metric_file,
                            double seconds);
  std::string text() const;

  Setup setup_;
  State state_ = State::NotRun;
  std::string run_time_;  // of the last run
  std::optional<GoodRun> good_;
  std::vector<GlyphSum> sums_;  // of the good run's glyphs, to find what changed
  std::optional<RunError> error_;
  std::string failure_;  // why the last run gave no picture
  std::vector<std::string> watched_;
  std::vector<std::string> read_;  // by the last run
  std::string job_;
  View view_;
  int used_enlargement_ = 0;
};

// Finds a file a transcript names, relative to dir, also when its case
// differs from the name's on disk; nothing when there is no such file.
std::optional<std::string> file_on_disk(const std::string& dir, const std::string& name);

}  // namespace sv::watch
