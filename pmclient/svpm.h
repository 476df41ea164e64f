// svpm, the display client: it attaches to a sender's drawing-request
// segment, keeps a monochrome off-screen bitmap of the picture, applies each
// request to it, shows the changed part in a scrollable window and
// acknowledges the request. This header holds what its parts share: the
// process-wide values, the client window's data, its user messages and the
// routines of the start-up, the receiving thread and the window procedure.
#pragma once

#include <cstdint>

#include "platform/os2/graphics.h"
#include "platform/os2/kernel.h"
#include "platform/os2/window_system.h"
#include "pmclient/display_request.h"

namespace sv::pm {

inline constexpr const char* client_class_name = "svpm.client";

// User messages of the client window, posted to the frame.
enum : std::uint32_t {
  UM_BLANK_RECT = os2::user_message_base,
  UM_PAINT_ROW = os2::user_message_base + 1,
  UM_SHOW_ERROR = os2::user_message_base + 2,  // mp1: the message text
  UM_CLOSE = os2::user_message_base + 3,
};

// Exit statuses.
enum : int { exit_normal = 0, exit_bad_start = 1, exit_bad_first_request = 2 };

// The values of the whole process. The receiving thread, the exit routine
// and the window procedure reach them; the window procedure gets them with
// WM_CREATE.
struct ProcessValues {
  RequestSegment segment;  // not attached in test mode
  os2::WindowHandle frame = 0;
  os2::AnchorBlock anchor = 0;
  bool test_mode = false;
  bool version_1_2 = false;         // the system is 1.2 or later
  os2::RamSemaphore start_sem = 0;  // holds the receiving thread until the window exists
  std::uint16_t bitmap_width = 100, bitmap_height = 100;
  char error_text[64] = {};  // the text a UM_SHOW_ERROR points at
  // The drawing request being carried out, copied out of the segment by the
  // receiving thread; the window procedure draws from it, then clears
  // drawn_sem, and only then does the thread read the next request.
  RequestCopy request;
  os2::RamSemaphore drawn_sem = 0;
  // The process that started svpm, the sender (0: none to watch). When it
  // has gone, or the segment's name has, without a close, svpm ends as at
  // a close.
  std::uint32_t sender_process = 0;
};

// The client window's data, in its first window word.
struct ClientData {
  os2::WindowHandle vscroll = 0, hscroll = 0, frame = 0, client = 0;
  std::uint16_t bitmap_width = 0, bitmap_height = 0;
  std::int32_t client_width = 0, client_height = 0;
  os2::PresentationSpace memory_ps = nullptr;
  os2::DeviceContext memory_dc = nullptr;
  os2::BitmapHandle bitmap = nullptr;
  std::uint16_t x_scroll = 0, y_scroll = 0;
  ProcessValues* process = nullptr;
};

// The window procedure of class "svpm.client".
os2::MsgResult CLIENTWNDPROC(os2::WindowHandle window, std::uint32_t msg, os2::MsgParam mp1,
                             os2::MsgParam mp2);

// Waits for the sender's next request: until request_sem is clear, then
// sets it again. Every so often while it waits it looks whether the sender
// is still there; sender_gone when it is not.
os2::ApiResult wait_for_request(const ProcessValues& process);
inline constexpr os2::ApiResult sender_gone = 0xFFFE;
// How often the waits look for the sender.
inline constexpr std::int32_t sender_check_ms = 200;
// The sender has ended, or the segment's name is gone, without a close.
bool sender_has_gone(const ProcessValues& process);
// The receiving thread (argument: the ProcessValues).
void receive_requests(void* process);

// The program: start-up, message loop, end. Returns the exit status.
int run_svpm(int argc, char** argv);

// The icon resources 2 (monochrome) and 3 (colour).
void bind_svpm_resources();

}  // namespace sv::pm
