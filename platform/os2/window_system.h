// The window-system calls of the small OS/2-like layer: anchor block and
// message queue, window classes, the standard frame window (title bar,
// sizing, and vertical and horizontal scroll bars that the layer draws and
// works with the mouse and the keyboard), messages, painting and the message
// box. Coordinates are those of the calls' users: y grows upwards from the
// bottom of a window; a rectangle includes its left and bottom edges and
// excludes its right and top edges.
//
// The layer shows its windows through Xlib when a display can be opened and
// runs headless otherwise (no DISPLAY, or SVPM_HEADLESS set and not "0"),
// with an off-screen desktop of SVPM_DESKTOP pixels ("1024x768" unless set).
// SVPM_PNG names a file that receives the client window's contents as a PNG
// image once a changed picture has stood still for a moment (no message
// waiting), and when the window is destroyed.
#pragma once

#include <cstdint>
#include <span>

namespace sv::os2 {

using WindowHandle = std::uint32_t;  // 0: no window
inline constexpr WindowHandle desktop_window = 1;
using AnchorBlock = std::uint32_t;
using QueueHandle = std::uint32_t;
using PointerHandle = std::uint32_t;
using MsgParam = std::uintptr_t;
using MsgResult = std::uintptr_t;
using WindowProcedure = MsgResult (*)(WindowHandle, std::uint32_t msg, MsgParam, MsgParam);

struct Point {
  std::int32_t x = 0, y = 0;
};
struct Rect {
  std::int32_t left = 0, bottom = 0, right = 0, top = 0;
};

struct QueueMessage {
  WindowHandle window = 0;
  std::uint32_t msg = 0;
  MsgParam mp1 = 0, mp2 = 0;
};

// Two 16-bit halves in one parameter.
constexpr MsgParam make_param(std::uint32_t low, std::uint32_t high) {
  return static_cast<MsgParam>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr std::uint16_t param_low(MsgParam p) { return static_cast<std::uint16_t>(p & 0xFFFF); }
constexpr std::uint16_t param_high(MsgParam p) {
  return static_cast<std::uint16_t>((p >> 16) & 0xFFFF);
}

// Messages.
enum : std::uint32_t {
  WM_CREATE = 0x41,  // mp1: the creator's data
  WM_DESTROY = 0x42,
  WM_SIZE = 0x43,  // mp1: old size, mp2: new size (width low, height high)
  WM_PAINT = 0x44,
  WM_CLOSE = 0x45,
  WM_QUIT = 0x46,
  WM_CHAR = 0x47,     // mp1: key flags low, repeat count; mp2: character low, virtual key high
  WM_HSCROLL = 0x48,  // mp1: scroll bar id; mp2: position low, scroll command high
  WM_VSCROLL = 0x49,
  WM_SETICON = 0x4A,         // mp1: pointer handle
  SBM_SETSCROLLBAR = 0x120,  // mp1: position; mp2: first low, last high
  SBM_SETTHUMBSIZE = 0x121,  // mp1: visible low, total high
  user_message_base = 0x1000,
};

// Key flags of WM_CHAR, and the virtual keys, in their order: page up to
// down arrow is one range.
enum : std::uint16_t {
  key_virtual = 0x0100,
  key_character = 0x0200,
  key_up = 0x0400,
  key_shift = 0x1000,
  key_ctrl = 0x2000,
  key_alt = 0x4000,
};
enum : std::uint16_t {
  vkey_enter = 0x61,
  vkey_escape = 0x62,
  vkey_space = 0x63,
  vkey_page_up = 0x70,
  vkey_page_down = 0x71,
  vkey_end = 0x72,
  vkey_home = 0x73,
  vkey_left = 0x74,
  vkey_up = 0x75,
  vkey_right = 0x76,
  vkey_down = 0x77,
};

// Scroll commands of WM_HSCROLL and WM_VSCROLL ("back" is up or left).
enum : std::uint16_t {
  scroll_line_back = 0x21,
  scroll_line_on = 0x22,
  scroll_page_back = 0x23,
  scroll_page_on = 0x24,
  scroll_slider_track = 0x25,
  scroll_slider_position = 0x26,
  scroll_end = 0x27,
};

// Frame flags, window styles, class styles, frame ids.
enum : std::uint32_t {
  frame_title_bar = 0x0001,
  frame_system_menu = 0x0002,
  frame_sizing_border = 0x0008,
  frame_minimize_button = 0x0010,
  frame_maximize_button = 0x0020,
  frame_vertical_scroll = 0x0040,
  frame_horizontal_scroll = 0x0080,
  frame_task_list = 0x0800,
};
inline constexpr std::uint32_t style_visible = 0x80000000u;
inline constexpr std::uint32_t class_size_redraw = 0x0004;
enum : std::uint16_t {
  frame_id_client = 0x7001,
  frame_id_vertical_scroll = 0x7002,
  frame_id_horizontal_scroll = 0x7003,
};
// Relations of Win16QueryWindow.
enum : std::int16_t { window_parent = 1, window_owner = 2 };
// Flags of Win16SetWindowPos.
enum : std::uint32_t { position_move = 0x10, position_size = 0x20, position_show = 0x40 };
// Message box styles and the answer.
enum : std::uint16_t { message_box_ok = 0x0000, message_box_movable = 0x4000 };
inline constexpr std::uint16_t message_box_answer_ok = 1;

AnchorBlock Win16Initialize(std::uint16_t options);
bool Win16Terminate(AnchorBlock anchor);
QueueHandle Win16CreateMsgQueue(AnchorBlock anchor, std::int16_t size);
bool Win16DestroyMsgQueue(QueueHandle queue);
bool Win16RegisterClass(AnchorBlock anchor, const char* class_name, WindowProcedure procedure,
                        std::uint32_t class_style, std::uint16_t window_words);
// The frame and its client. create_data reaches the client's WM_CREATE as
// mp1. The title, when empty, is the program's name.
WindowHandle Win16CreateStdWindow(WindowHandle parent, std::uint32_t frame_style,
                                  std::uint32_t* frame_flags, const char* client_class,
                                  const char* title, std::uint32_t client_style,
                                  std::uint32_t resource_module, std::uint16_t resource_id,
                                  WindowHandle* client, void* create_data = nullptr);
PointerHandle Win16LoadPointer(WindowHandle desktop, std::uint32_t resource_module,
                               std::uint16_t id);
MsgResult Win16SendMsg(WindowHandle window, std::uint32_t msg, MsgParam mp1, MsgParam mp2);
// Safe from any thread; false when the window does not exist (any more).
bool Win16PostMsg(WindowHandle window, std::uint32_t msg, MsgParam mp1, MsgParam mp2);
// Waits for the next message; false for WM_QUIT.
bool Win16GetMsg(AnchorBlock anchor, QueueMessage* message, WindowHandle filter,
                 std::uint32_t first, std::uint32_t last);
MsgResult Win16DispatchMsg(AnchorBlock anchor, const QueueMessage* message);
bool Win16DestroyWindow(WindowHandle window);
WindowHandle Win16QueryWindow(WindowHandle window, std::int16_t relation, bool lock);
WindowHandle Win16WindowFromID(WindowHandle parent, std::uint16_t id);
// Window words: an index that is a multiple of 4 holds one pointer.
bool Win16SetWindowPtr(WindowHandle window, std::int16_t index, void* pointer);
void* Win16QueryWindowPtr(WindowHandle window, std::int16_t index);
// rect_is_frame false: rect is a client rectangle, made into its frame's.
bool Win16CalcFrameRect(WindowHandle frame, Rect* rect, bool rect_is_frame);
bool Win16QueryWindowRect(WindowHandle window, Rect* rect);
bool Win16SetWindowPos(WindowHandle window, WindowHandle behind, std::int32_t x, std::int32_t y,
                       std::int32_t cx, std::int32_t cy, std::uint32_t flags);
bool Win16OffsetRect(AnchorBlock anchor, Rect* rect, std::int32_t dx, std::int32_t dy);
// rect null: the whole window.
bool Win16InvalidateRect(WindowHandle window, const Rect* rect, bool include_children);
bool Win16EnableWindow(WindowHandle window, bool enable);
std::uint16_t Win16MessageBox(WindowHandle parent, WindowHandle owner, const char* text,
                              const char* title, std::uint16_t help_id, std::uint16_t style);
MsgResult Win16DefWindowProc(WindowHandle window, std::uint32_t msg, MsgParam mp1, MsgParam mp2);

// --- What the layer offers beyond the calls ---

// The program's pointer (icon) resources, bound before Win16LoadPointer.
// Pixels are 0xAARRGGBB, rows from the top.
struct PointerResource {
  std::uint16_t id;
  int width, height;
  const std::uint32_t* pixels;
};
void bind_pointer_resources(std::span<const PointerResource> resources);

// The state of a scroll bar, as its messages left it.
struct ScrollBarState {
  std::uint16_t position = 0, first = 0, last = 0;
  std::uint16_t visible = 0, total = 0;  // the thumb size, once set
  bool thumb_sized = false;
  bool enabled = true;
};
bool query_scroll_bar(WindowHandle scroll_bar, ScrollBarState* state);

bool running_headless();
// Writes what the window shows as a PNG image.
bool write_window_png(WindowHandle window, const char* path);
// Turns a terminating signal into a close of the first frame window while
// the message loop runs, so the program ends as if its window were closed.
// Returns false when there is no message loop to end.
bool request_close_from_signal();

}  // namespace sv::os2
