// The receiving thread: it waits on the segment's semaphores, reads each
// request's code and posts the request to the window; it never draws. The
// window acknowledges drawing requests once they are on the screen, so the
// sender leaves the segment alone while the window reads its arguments.
#include <cstdio>

#include "pmclient/svpm.h"

namespace sv::pm {

using namespace os2;

ApiResult wait_for_request(const RequestSegment& segment) {
  ApiResult r = Dos16SemWait(segment.request_sem(), wait_indefinitely);
  if (r != api_ok) return r;
  return Dos16SemSet(segment.request_sem());
}

bool paint_row_fits(const RequestSegment& segment) {
  // Arguments 0-2, then boundaries b0 .. b(max(n, 1)).
  std::size_t n = segment.argument(2);
  return 3 + (n > 0 ? n : 1) < segment.argument_room();
}

namespace {

void refuse(ProcessValues& p, const char* text) {
  std::snprintf(p.error_text, sizeof p.error_text, "%s", text);
  Win16PostMsg(p.frame, UM_SHOW_ERROR, reinterpret_cast<MsgParam>(p.error_text), 0);
}

}  // namespace

void receive_requests(void* argument) {
  ProcessValues& p = *static_cast<ProcessValues*>(argument);
  Dos16SemWait(&p.start_sem, wait_indefinitely);
  if (p.test_mode) return;
  for (;;) {
    if (ApiResult r = wait_for_request(p.segment); r != api_ok) {
      char text[48];
      std::snprintf(text, sizeof text, "receive failed: error code %u", static_cast<unsigned>(r));
      return refuse(p, text);
    }
    switch (p.segment.code()) {
      case REQ_OPEN:
        Dos16SemClear(p.segment.done_sem());
        break;
      case REQ_BLANK_RECT:
        Win16PostMsg(p.frame, UM_BLANK_RECT, 0, 0);
        break;
      case REQ_PAINT_ROW:
        // Boundaries past the end of the segment are refused like a bad code.
        if (!paint_row_fits(p.segment)) return refuse(p, "Invalid message");
        Win16PostMsg(p.frame, UM_PAINT_ROW, 0, 0);
        break;
      case REQ_CLOSE:
        // Acknowledged before the window is told, so the acknowledgement
        // never loses a race with the end of the process.
        Dos16SemClear(p.segment.done_sem());
        Win16PostMsg(p.frame, UM_CLOSE, 0, 0);
        break;
      default:
        return refuse(p, "Invalid message");
    }
  }
}

}  // namespace sv::pm
