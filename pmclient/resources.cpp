// svpm's icons: resource 2, a 32 x 32 monochrome icon, and resource 3, the
// colour one for newer systems. Both show a raster letter S, each pixel of
// an 8 x 8 design as a 4 x 4 block.
#include <array>

#include "pmclient/svpm.h"

namespace sv::pm {

namespace {

constexpr int icon_size = 32;
constexpr std::array<const char*, 8> letter = {
    "..####..",  //
    ".##..##.",  //
    ".##.....",  //
    "..####..",  //
    ".....##.",  //
    ".##..##.",  //
    "..####..",  //
    "........",  //
};

using IconPixels = std::array<std::uint32_t, icon_size * icon_size>;

IconPixels draw_icon(std::uint32_t ink, std::uint32_t paper, std::uint32_t edge) {
  IconPixels pixels{};
  for (int y = 0; y < icon_size; ++y) {
    for (int x = 0; x < icon_size; ++x) {
      bool border = x == 0 || y == 0 || x == icon_size - 1 || y == icon_size - 1;
      bool on = letter[static_cast<std::size_t>(y / 4)][x / 4] == '#';
      pixels[static_cast<std::size_t>(y * icon_size + x)] = border ? edge : on ? ink : paper;
    }
  }
  return pixels;
}

}  // namespace

void bind_svpm_resources() {
  static const IconPixels mono = draw_icon(0xFF000000, 0xFFFFFFFF, 0xFF000000);
  static const IconPixels colour = draw_icon(0xFF1F3A93, 0xFFFFF4D6, 0xFF8A6D3B);
  static const os2::PointerResource resources[] = {
      {2, icon_size, icon_size, mono.data()},
      {3, icon_size, icon_size, colour.data()},
  };
  os2::bind_pointer_resources(resources);
}

}  // namespace sv::pm
