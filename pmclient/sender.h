// The sending side of svpm's drawing requests: a library that allocates the
// request segment, starts svpm on it, sends one request at a time and waits
// for each acknowledgement, and notices when svpm has ended (its end
// semaphore, or the process gone). PmScreen puts the four screen operations
// of the online display on top of it, one request each, so the interpreter
// can show its pictures in svpm's window. Needs no window system.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pmclient/display_request.h"

namespace sv::pm {

enum class SendResult {
  Acknowledged,  // svpm has carried the request out
  Ended,         // svpm ended without acknowledging it
  TimedOut,      // no answer within the deadline
  NotRunning,    // there is no svpm to send to
  TooLarge,      // the arguments do not fit in the segment
};
const char* send_result_text(SendResult r);

struct SenderOptions {
  // svpm's path; empty: the svpm beside the running program, else "svpm"
  // on the PATH.
  std::string program;
  std::vector<std::string> leading_args;  // before "-p" (for instance "-d")
  // Set in svpm's environment, beside what it inherits.
  std::vector<std::pair<std::string, std::string>> environment;
  std::string stderr_path;  // svpm's standard error; empty: this program's
  std::uint32_t segment_size = default_segment_size;
  int timeout_ms = 10000;  // the deadline of every wait for svpm
};

class DisplaySender {
 public:
  DisplaySender() = default;
  // Ends svpm if it still runs, and frees the segment.
  ~DisplaySender();
  DisplaySender(const DisplaySender&) = delete;
  DisplaySender& operator=(const DisplaySender&) = delete;

  // Allocates the segment, starts svpm with "-p" and its name, and waits
  // until svpm has attached (it clears done_sem). On failure the reason.
  bool start(const SenderOptions& options, std::string* error = nullptr);

  SendResult open(std::uint16_t width, std::uint16_t height);
  // Columns left..right and rows top..bottom, all inclusive; rows count
  // from 1 at the top of the bitmap.
  SendResult blank_rect(std::int16_t left, std::int16_t right, std::int16_t top,
                        std::int16_t bottom);
  // Row `row`: columns boundaries[k] <= x < boundaries[k+1], the first in
  // first_colour (0 clear, other set), then alternating; n is
  // boundaries.size() - 1.
  SendResult paint_row(std::int16_t row, std::uint16_t first_colour,
                       std::span<const std::int16_t> boundaries);
  SendResult close();
  // Any request: the code and its 16-bit arguments from offset 16.
  SendResult send(std::uint16_t code, std::span<const std::uint16_t> arguments);

  // Waits until svpm's end semaphore is clear or its process is gone.
  bool wait_end(int timeout_ms);
  // Waits for svpm's exit status (128 + signal when a signal ended it).
  std::optional<int> wait_exit(int timeout_ms);
  bool running();
  pid_t pid() const { return pid_; }
  const std::string& segment_name() const { return name_; }
  RequestSegment& segment() { return segment_; }

 private:
  SendResult wait_acknowledgement();
  bool reap(bool block);
  void stop();

  RequestSegment segment_;
  std::string name_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  int timeout_ms_ = 10000;
};

// The online display's four screen operations over svpm, one request each.
// Screen rows count from 0 at the top, as the display's windows do; the
// requests' rows count from 1, so a row goes out one larger.
class PmScreen {
 public:
  PmScreen(SenderOptions options, std::uint16_t width, std::uint16_t depth)
      : options_(std::move(options)), width_(width), depth_(depth) {}
  // Starts svpm and opens a bitmap of the screen's size (REQ_OPEN); true
  // when it is ready for drawing.
  bool start_screen();
  // Everything sent is on the screen once acknowledged: nothing to send.
  void update_screen() {}
  // Columns left <= c < right of rows top <= r < bottom (REQ_BLANK_RECT).
  void blank_area(std::int16_t left, std::int16_t right, std::int16_t top, std::int16_t bottom);
  // Row r: columns a[0] <= c < a[1] in colour b, then alternating up to
  // a[n] (REQ_PAINT_ROW).
  void paint_row(std::int16_t r, int b, const std::int16_t* a, int n);
  // Closes the window (REQ_CLOSE) and waits for svpm to end.
  void end_screen();
  bool ready() const { return ready_; }
  DisplaySender& sender() { return sender_; }

 private:
  void note(SendResult r);

  SenderOptions options_;
  std::uint16_t width_, depth_;
  DisplaySender sender_;
  bool ready_ = false;
};

}  // namespace sv::pm
