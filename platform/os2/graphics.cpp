// The graphics calls of the OS/2-like layer (see graphics.h): memory device
// contexts and their presentation spaces own one-bit bitmaps; a window's
// presentation space draws into its frame's surface, which the display back
// end shows when the space is released.
#include "platform/os2/graphics.h"

#include <algorithm>
#include <new>

#include "platform/os2/layer_internal.h"

namespace sv::os2 {

using namespace detail;

namespace {

// A rectangle with exclusive right and top edges, clipped to another.
Rect intersect(const Rect& a, const Rect& b) {
  // Rectangles that do not meet come out inverted, not as zero: spans 0 to 4 and 6 to 9 give left
  // 6, right 4. Test the result with empty() before taking a size from it.
  return Rect{std::max(a.left, b.left), std::max(a.bottom, b.bottom), std::min(a.right, b.right),
              std::min(a.top, b.top)};
}
bool empty(const Rect& r) { return r.left >= r.right || r.bottom >= r.top; }

// The point must be in the same coordinates as the list. Its rectangles are stored with exclusive
// right and top edges, hence the < on those sides.
bool excluded(const PresentationSpaceData& ps, int x, int y) {
  for (const Rect& r : ps.excluded)
    if (x >= r.left && x < r.right && y >= r.bottom && y < r.top) return true;
  return false;
}

// Nothing is checked against the bitmap here, so r must already lie inside it. Row 0 is the bottom
// row, and the leftmost pixel of a byte is its highest bit.
void set_bits(BitmapData& b, const Rect& r, bool value) {
  for (int y = r.bottom; y < r.top; ++y) {
    std::uint8_t* row = &b.bits[static_cast<std::size_t>(y) * b.stride];
    for (int x = r.left; x < r.right; ++x) {
      std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
      // Whole bytes at once where the span covers them.
      if (x % 8 == 0 && x + 8 <= r.right) {
        // With left 3 and right 18, pixels 3 to 7 go singly, 8 to 15 as this one byte, then 16 and
        // 17 singly.
        row[x / 8] = value ? 0xFF : 0x00;
        // The loop's own ++x supplies the eighth step.
        x += 7;
        continue;
      }
      row[x / 8] = value ? (row[x / 8] | mask) : (row[x / 8] & ~mask);
    }
  }
}

// What a raster operation leaves in a target bit, from the source bit.
bool rop_result(std::int32_t rop, bool source) {
  return rop == rop_one ? true : rop == rop_zero ? false : source;
}

// Window presentation spaces: where they draw.
struct WindowTarget {
  Window* window = nullptr;
  Window* frame = nullptr;
  Rect bounds;  // the window in its own coordinates
};

// Either pointer may come back null, when the window is not found or has no frame; callers must
// test both before painting.
WindowTarget window_target(PresentationSpaceData& ps) {
  WindowTarget t;
  t.window = find_window(ps.window);
  t.frame = t.window ? frame_of(*t.window) : nullptr;
  if (t.window)
    t.bounds = Rect{0, 0, t.window->rect.right - t.window->rect.left,
                    t.window->rect.top - t.window->rect.bottom};
  return t;
}

// Paints the pixels of r (window coordinates, already clipped) that are not
// excluded; colour_at gives each one's colour.
template <typename ColourAt>
void paint_window(PresentationSpaceData& ps, WindowTarget& t, const Rect& r, ColourAt colour_at) {
  SurfaceArea area = surface_area_of(*t.window, r);
  if (area.empty()) return;
  Surface& s = t.frame->surface;
  bool clipped = !ps.excluded.empty();
  for (int sy = area.y0; sy < area.y1; ++sy) {
    // Surface rows run downwards while window y runs upwards, so the first row of the area is
    // r.top - 1. With r.top 10 and area.y0 40, row 40 is y 9 and row 41 is y 8.
    int y = r.top - 1 - (sy - area.y0);
    std::uint32_t* out = &s.at(area.x0, sy);
    // out advances in the loop header so that it stays in step with x even over excluded pixels,
    // which are skipped.
    for (int x = r.left; x < r.right; ++x, ++out)
      if (!clipped || !excluded(ps, x, y)) *out = colour_at(x, y);
  }
  // The whole area is recorded, including any excluded pixels in it.
  ps.dirty.add(area);
}

std::uint32_t bit_colour(bool set) { return set ? 0x000000 : 0xFFFFFF; }

}  // namespace

DeviceContext Dev16OpenDC(AnchorBlock, std::int32_t type, const char*, std::int32_t, const void*,
                          DeviceContext) {
  if (type != dc_memory) return nullptr;
  return new (std::nothrow) DeviceContextData;
}

bool Dev16CloseDC(DeviceContext dc) {
  if (!dc) return false;
  // The presentation space outlives its context; clearing its pointer keeps Gpi16DestroyPS from
  // writing to a deleted context.
  if (dc->ps) dc->ps->dc = nullptr;
  delete dc;
  return true;
}

PresentationSpace Gpi16CreatePS(AnchorBlock, DeviceContext dc, const PageSize*,
                                std::uint32_t options) {
  // A context carries at most one presentation space, and the link is made only here, so the
  // associate option is required.
  if (!dc || dc->ps || !(options & ps_associate)) return nullptr;
  auto* ps = new (std::nothrow) PresentationSpaceData;
  if (!ps) return nullptr;
  ps->dc = dc;
  dc->ps = ps;
  return ps;
}

bool Gpi16DestroyPS(PresentationSpace ps) {
  if (!ps || ps->is_window()) return false;
  // The bitmap is not deleted, only released, so that it can be selected elsewhere or passed to
  // Gpi16DeleteBitmap.
  if (ps->bitmap) ps->bitmap->selected_in = nullptr;
  if (ps->dc) ps->dc->ps = nullptr;
  delete ps;
  return true;
}

BitmapHandle Gpi16CreateBitmap(PresentationSpace ps, const BitmapHeader* header, std::uint32_t,
                               const std::uint8_t*, const void*) {
  if (!ps || !header || header->planes != 1 || header->bits_per_pixel != 1) return nullptr;
  auto* b = new (std::nothrow) BitmapData;
  if (!b) return nullptr;
  b->width = header->width;
  b->height = header->height;
  // Rows are padded to whole bytes only: a width of 9 takes 2 bytes.
  b->stride = (b->width + 7) / 8;
  try {
    // Every bitmap starts with all bits clear; the initial data arguments are not used.
    b->bits.assign(static_cast<std::size_t>(b->stride) * b->height, 0);
  } catch (const std::bad_alloc&) {
    delete b;
    return nullptr;
  }
  return b;
}

BitmapHandle Gpi16SetBitmap(PresentationSpace ps, BitmapHandle bitmap) {
  // A bitmap can be selected in one space at a time. A refusal returns null, as does a success
  // with nothing selected before.
  if (!ps || ps->is_window() || (bitmap && bitmap->selected_in && bitmap->selected_in != ps))
    return nullptr;
  BitmapHandle before = ps->bitmap;
  // Released before the new selection is recorded: when the same bitmap is selected again,
  // selected_in must end up as ps, not null.
  if (before) before->selected_in = nullptr;
  ps->bitmap = bitmap;
  if (bitmap) bitmap->selected_in = ps;
  return before;
}

bool Gpi16DeleteBitmap(BitmapHandle bitmap) {
  // Refused while selected, since the presentation space would keep a pointer to freed memory.
  if (!bitmap || bitmap->selected_in) return false;
  delete bitmap;
  return true;
}

std::int32_t Gpi16BitBlt(PresentationSpace target, PresentationSpace source, std::int32_t count,
                         const Point* points, std::int32_t rop, std::uint32_t) {
  if (!target || !points || (count != 2 && count != 3)) return gpi_error;
  if (rop != rop_zero && rop != rop_one && rop != rop_source_copy) return gpi_error;
  bool uses_source = rop == rop_source_copy;
  if (uses_source && (count != 3 || !source || source->is_window() || !source->bitmap))
    return gpi_error;
  Rect want{points[0].x, points[0].y, points[1].x, points[1].y};
  // Offsets from target to source coordinates: target left 10 and source left 3 give dx -7, so
  // target pixel 12 reads source pixel 5.
  int dx = uses_source ? points[2].x - want.left : 0;
  int dy = uses_source ? points[2].y - want.bottom : 0;
  if (uses_source) {
    // Only what the source has can be copied.
    const BitmapData& from = *source->bitmap;
    // The source's extent in target coordinates. A source 20 wide with dx -7 covers 7 to 27; this
    // clipping is what keeps the later reads inside the source bits.
    want = intersect(want, Rect{-dx, -dy, from.width - dx, from.height - dy});
  }
  auto source_bit = [&](int x, int y) {
    return rop_result(rop, uses_source && source->bitmap->get(x + dx, y + dy));
  };
  if (!target->is_window()) {
    if (!target->bitmap) return gpi_error;
    BitmapData& b = *target->bitmap;
    Rect r = intersect(want, Rect{0, 0, b.width, b.height});
    // Nothing left after clipping counts as success, not as an error.
    if (empty(r)) return gpi_ok;
    if (!uses_source) {
      set_bits(b, r, rop == rop_one);
      return gpi_ok;
    }
    for (int y = r.bottom; y < r.top; ++y)
      for (int x = r.left; x < r.right; ++x)
        set_bits(b, Rect{x, y, x + 1, y + 1}, source_bit(x, y));
    return gpi_ok;
  }
  WindowTarget t = window_target(*target);
  if (!t.window || !t.frame) return gpi_error;
  Rect r = intersect(want, t.bounds);
  if (empty(r)) return gpi_ok;
  if (!uses_source) {
    std::uint32_t colour = bit_colour(rop == rop_one);
    paint_window(*target, t, r, [colour](int, int) { return colour; });
    return gpi_ok;
  }
  // The copy that shows a bitmap: the source read through values of its
  // own, which the stores into the surface cannot change.
  const std::uint8_t* bits = source->bitmap->bits.data();
  std::size_t stride = static_cast<std::size_t>(source->bitmap->stride);
  paint_window(*target, t, r, [bits, stride, dx, dy](int x, int y) {
    int sx = x + dx;
    // sx cannot be negative after the clipping above. For sx 10 this is byte 1 of the row, tested
    // with mask 20h.
    std::uint8_t byte =
        bits[static_cast<std::size_t>(y + dy) * stride + static_cast<std::size_t>(sx / 8)];
    return bit_colour(byte & (0x80 >> (sx % 8)));
  });
  return gpi_ok;
}

std::int32_t Gpi16ExcludeClipRectangle(PresentationSpace ps, const Rect* rect) {
  if (!ps || !rect) return gpi_error;
  // All four edges belong to the rectangle: one more column and row.
  Rect r{rect->left, rect->bottom, rect->right + 1, rect->top + 1};
  // Rectangles accumulate, and paint_window leaves their pixels alone. Equal left and right edges
  // still exclude one column.
  if (!empty(r)) ps->excluded.push_back(r);
  return gpi_ok;
}

bool Gpi16Erase(PresentationSpace ps) {
  if (!ps) return false;
  if (!ps->is_window()) {
    // A memory space with no bitmap selected has nothing to clear and still succeeds.
    if (ps->bitmap) set_bits(*ps->bitmap, Rect{0, 0, ps->bitmap->width, ps->bitmap->height}, false);
    return true;
  }
  WindowTarget t = window_target(*ps);
  if (!t.window || !t.frame) return false;
  paint_window(*ps, t, t.bounds, [](int, int) { return background_rgb; });
  return true;
}

bool bitmap_bit(BitmapHandle bitmap, int x, int y) {
  // Outside the bitmap the answer is the same as for a clear bit.
  if (!bitmap || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return false;
  return bitmap->get(x, y);
}

// Painting a window.
PresentationSpace Win16BeginPaint(WindowHandle window, PresentationSpace, Rect* update) {
  Window* w = find_window(window);
  if (!w) return nullptr;
  // The window counts as painted from here on, and the update rectangle is always the whole
  // window, not just a damaged part.
  w->invalid = false;
  if (update) *update = Rect{0, 0, w->rect.right - w->rect.left, w->rect.top - w->rect.bottom};
  return make_window_ps(window);
}

bool Win16EndPaint(PresentationSpace ps) {
  if (!ps || !ps->is_window()) return false;
  free_window_ps(ps);
  return true;
}

// Unlike Win16BeginPaint, this leaves the window's invalid flag as it was.
PresentationSpace Win16GetPS(WindowHandle window) { return make_window_ps(window); }

bool Win16ReleasePS(PresentationSpace ps) { return Win16EndPaint(ps); }

}  // namespace sv::os2
