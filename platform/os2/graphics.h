// The graphics calls of the small OS/2-like layer: memory device contexts,
// presentation spaces (of a memory device context or of a window), one-bit
// bitmaps, bit-block transfers, clipping and erasing. A set bit of a bitmap
// shows black in a window and a clear bit white; erasing paints a window in
// the desktop's background grey.
#pragma once

#include <cstdint>

#include "platform/os2/window_system.h"

namespace sv::os2 {

struct DeviceContextData;
struct PresentationSpaceData;
struct BitmapData;
using DeviceContext = DeviceContextData*;
using PresentationSpace = PresentationSpaceData*;
using BitmapHandle = BitmapData*;

struct PageSize {
  std::int32_t width = 0, height = 0;
};
struct BitmapHeader {
  std::uint16_t width = 0, height = 0, planes = 1, bits_per_pixel = 1;
};

inline constexpr std::int32_t dc_memory = 3;
enum : std::uint32_t { ps_units_pixels = 0x01, ps_micro = 0x02, ps_associate = 0x04 };
// Raster operations (target bits from source bits): all zero, all one, copy.
enum : std::int32_t { rop_zero = 0x00, rop_source_copy = 0xCC, rop_one = 0xFF };
inline constexpr std::uint32_t blit_ignore = 0x10;
inline constexpr std::int32_t gpi_ok = 1, gpi_error = 0;
// The colour of a window where nothing has been drawn.
inline constexpr std::uint32_t background_rgb = 0xD8D8D8;

DeviceContext Dev16OpenDC(AnchorBlock anchor, std::int32_t type, const char* token,
                          std::int32_t count, const void* data, DeviceContext compatible);
bool Dev16CloseDC(DeviceContext dc);
PresentationSpace Gpi16CreatePS(AnchorBlock anchor, DeviceContext dc, const PageSize* page,
                                std::uint32_t options);
bool Gpi16DestroyPS(PresentationSpace ps);
BitmapHandle Gpi16CreateBitmap(PresentationSpace ps, const BitmapHeader* header,
                               std::uint32_t options, const std::uint8_t* data, const void* info);
// Selects the bitmap (nullptr: none); returns the one selected before.
BitmapHandle Gpi16SetBitmap(PresentationSpace ps, BitmapHandle bitmap);
bool Gpi16DeleteBitmap(BitmapHandle bitmap);
// points: the target's lower left and upper right corners (exclusive), then,
// with a source, the source's lower left corner; count is 2 or 3.
std::int32_t Gpi16BitBlt(PresentationSpace target, PresentationSpace source, std::int32_t count,
                         const Point* points, std::int32_t rop, std::uint32_t options);
// The rectangle includes all four of its edges here.
std::int32_t Gpi16ExcludeClipRectangle(PresentationSpace ps, const Rect* rect);
bool Gpi16Erase(PresentationSpace ps);

// Painting a window: the presentation spaces of a window, for the painting
// that WM_PAINT asks for and for drawing at any other time. What they draw
// is shown when they are given back.
PresentationSpace Win16BeginPaint(WindowHandle window, PresentationSpace ps, Rect* update);
bool Win16EndPaint(PresentationSpace ps);
PresentationSpace Win16GetPS(WindowHandle window);
bool Win16ReleasePS(PresentationSpace ps);

// For tests: the bit at (x, y) of a bitmap, y from the bottom.
bool bitmap_bit(BitmapHandle bitmap, int x, int y);

}  // namespace sv::os2
