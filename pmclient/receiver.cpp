// The receiving thread: it waits on the segment's semaphores, copies each
// request out of the segment once, checks the copy and posts the request to
// the window; it never draws. The window draws from the copy and then
// acknowledges the request, and the thread reads the next request only
// after that. The segment belongs to the sender, who may change or shrink
// it at any moment: what cannot be read is an invalid message, and a
// sender that goes without a close ends svpm as a close does.
#include <algorithm>
#include <cstdio>

#include "pmclient/svpm.h"

namespace sv::pm {

using namespace os2;

namespace {

// The header and the first four arguments: every request's fixed part.
constexpr std::size_t fixed_part = request_offset::arguments + 8;

std::uint16_t word_at(const std::uint8_t* bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

bool copy_request(const RequestSegment& segment, RequestCopy& copy) {
  copy.code = 0;
  copy.arguments.clear();
  std::uint8_t fixed[fixed_part];
  if (!segment.read(0, fixed, sizeof fixed)) return false;
  copy.code = word_at(fixed, request_offset::code);
  std::size_t used = 0;
  switch (copy.code) {
    case REQ_OPEN:
      used = 2;
      break;
    case REQ_BLANK_RECT:
      used = 4;
      break;
    case REQ_PAINT_ROW: {
      // Row, colour, n, then the boundaries b0 .. b(max(n, 1)).
      std::size_t n = word_at(fixed, request_offset::arguments + 4);
      used = 3 + std::max<std::size_t>(n, 1) + 1;
      if (used > segment.argument_room()) return false;
      break;
    }
    default:
      return true;
  }
  copy.arguments.resize(used);
  for (std::size_t i = 0; i < used && i < 4; ++i)
    copy.arguments[i] = word_at(fixed, request_offset::arguments + 2 * i);
  if (used > 4) {
    // The rest in one read, after the fixed part.
    std::vector<std::uint8_t> rest(2 * (used - 4));
    if (!segment.read(fixed_part, rest.data(), rest.size())) return false;
    for (std::size_t i = 4; i < used; ++i) copy.arguments[i] = word_at(rest.data(), 2 * (i - 4));
  }
  return true;
}

bool sender_has_gone(const ProcessValues& p) {
  if (p.sender_process > 1 && parent_process_id() != p.sender_process) return true;
  return p.segment.attached() && segment_name_removed(p.segment.base());
}

ApiResult wait_for_request(const ProcessValues& p) {
  for (;;) {
    ApiResult r = Dos16SemWait(p.segment.request_sem(), sender_check_ms);
    if (r == api_ok) return Dos16SemSet(p.segment.request_sem());
    if (r != api_timeout) return r;
    if (sender_has_gone(p)) return sender_gone;
  }
}

namespace {

void refuse(ProcessValues& p, const char* text) {
  std::snprintf(p.error_text, sizeof p.error_text, "%s", text);
  Win16PostMsg(p.frame, UM_SHOW_ERROR, reinterpret_cast<MsgParam>(p.error_text), 0);
}

// Hands the copied drawing request to the window and waits until it has
// been drawn, so that the copy is not overwritten while the window reads it.
void draw(ProcessValues& p, std::uint32_t message) {
  Dos16SemSet(&p.drawn_sem);
  if (Win16PostMsg(p.frame, message, 0, 0)) Dos16SemWait(&p.drawn_sem, wait_indefinitely);
}

}  // namespace

void receive_requests(void* argument) {
  ProcessValues& p = *static_cast<ProcessValues*>(argument);
  Dos16SemWait(&p.start_sem, wait_indefinitely);
  if (p.test_mode) return;
  for (;;) {
    ApiResult r = wait_for_request(p);
    if (r == sender_gone) {
      Win16PostMsg(p.frame, UM_CLOSE, 0, 0);
      return;
    }
    if (r != api_ok) {
      char text[48];
      std::snprintf(text, sizeof text, "receive failed: error code %u", static_cast<unsigned>(r));
      return refuse(p, text);
    }
    if (!copy_request(p.segment, p.request)) return refuse(p, "Invalid message");
    switch (p.request.code) {
      case REQ_OPEN:
        Dos16SemClear(p.segment.done_sem());
        break;
      case REQ_BLANK_RECT:
        draw(p, UM_BLANK_RECT);
        break;
      case REQ_PAINT_ROW:
        draw(p, UM_PAINT_ROW);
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
