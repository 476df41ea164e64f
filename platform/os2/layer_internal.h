// Inside the window system of the OS/2-like layer: the window records, the
// frame's pixel surface, presentation spaces and bitmaps, and the display
// back end (Xlib or headless) that shows the frames. Only platform/os2/
// includes this.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os2/graphics.h"
#include "platform/os2/window_system.h"

namespace sv::os2::detail {

// Pixels 0x00RRGGBB, row 0 at the top, as a display shows them.
struct Surface {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  // A new size; new pixels get the colour, the old keep their place.
  void resize(int w, int h, std::uint32_t rgb);
  // Fills columns x0 <= x < x1 of rows y0 <= y < y1, clipped.
  void fill(int x0, int y0, int x1, int y1, std::uint32_t rgb);
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// Writes columns x0..x1 (exclusive) of rows y0..y1 (exclusive) as an RGB PNG.
bool write_png(const Surface& surface, int x0, int y0, int x1, int y1, const char* path);

enum class WindowKind { Desktop, Frame, Client, ScrollBar };

// A rectangle of a frame's surface (surface coordinates).
struct SurfaceArea {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  void add(const SurfaceArea& a);
};

struct Window {
  WindowHandle handle = 0;
  WindowKind kind = WindowKind::Client;
  WindowHandle parent = 0, owner = 0;
  std::uint16_t id = 0;
  Rect rect;  // in the parent's coordinates
  WindowProcedure procedure = nullptr;
  std::vector<void*> words;
  std::uint32_t class_style = 0;
  bool enabled = true;
  bool invalid = false;  // waits for WM_PAINT
  // A frame:
  std::uint32_t frame_flags = 0;
  std::string title;
  Surface surface;
  bool shown = false;
  unsigned long native = 0;  // the display's window
  // A scroll bar:
  bool vertical = false;
  ScrollBarState bar;
  int drag_grab = -1;  // while the thumb is dragged: where it was taken, from the thumb's start
  int tracked = 0;     // the last position sent while dragging
};

// The display that shows the frames and feeds the user's input back.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool headless() const = 0;
  virtual int desktop_width() = 0;
  virtual int desktop_height() = 0;
  virtual void frame_created(Window&) {}
  virtual void frame_placed(Window&) {}  // position or size set by the program
  virtual void frame_shown(Window&) {}
  virtual void frame_destroyed(Window&) {}
  virtual void present(Window&, const SurfaceArea&) {}
  virtual void set_icon(Window&, const PointerResource&) {}
  // A descriptor that becomes readable when input waits; -1 for none.
  virtual int event_fd() { return -1; }
  virtual void handle_events() {}
  virtual std::uint16_t message_box(Window* owner_frame, const char* text, const char* title) = 0;
};
std::unique_ptr<Backend> make_headless_backend(int width, int height);
// nullptr, with the reason, when no display can be opened.
std::unique_ptr<Backend> make_x_backend(std::string& reason);

// What the back end calls into.
Window* find_window(WindowHandle handle);
void user_resized_frame(Window& frame, int width, int height);
void user_closed_frame(Window& frame);
// Mouse and keys at a point of the frame's surface.
enum class MouseAction { Press, Release, Move };
void user_mouse(Window& frame, MouseAction action, int x, int y);
void user_wheel(Window& frame, bool vertical, bool back);
void user_key(Window& frame, std::uint16_t flags, std::uint16_t vkey, std::uint16_t character);

// Drawing inside a frame.
Window* frame_of(Window& w);
// The window-coordinate rectangle r of w in its frame's surface, clipped to w.
SurfaceArea surface_area_of(Window& w, const Rect& r);

}  // namespace sv::os2::detail

// The graphics objects the handles of graphics.h point at.
namespace sv::os2 {
struct BitmapData {
  int width = 0, height = 0, stride = 0;
  std::vector<std::uint8_t> bits;  // rows from the bottom, leftmost pixel in the high bit
  PresentationSpaceData* selected_in = nullptr;
  bool get(int x, int y) const {
    return bits[static_cast<std::size_t>(y) * stride + x / 8] & (0x80 >> (x % 8));
  }
};
struct DeviceContextData {
  PresentationSpaceData* ps = nullptr;
};
struct PresentationSpaceData {
  DeviceContextData* dc = nullptr;  // a memory presentation space
  BitmapData* bitmap = nullptr;
  WindowHandle window = 0;     // a window's presentation space
  std::vector<Rect> excluded;  // device coordinates, exclusive edges
  detail::SurfaceArea dirty;
  bool is_window() const { return window != 0; }
};
}  // namespace sv::os2

namespace sv::os2::detail {
// Shows what a window presentation space drew since the last time.
void present_dirty(PresentationSpaceData& ps);
PresentationSpaceData* make_window_ps(WindowHandle window);
void free_window_ps(PresentationSpaceData* ps);

}  // namespace sv::os2::detail
