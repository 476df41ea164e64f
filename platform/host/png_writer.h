// Writing an RGB image as a PNG file through libpng, which is loaded at the
// first image written (platform/host/shared_library.h), so that a run that
// writes none never loads it. The screen's image file and svpm's window
// image both come through here.
//
// Owns the loaded library's function table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace sv::host {

// Fills the 3 * width bytes of row y (rows from the top): red, green, blue.
using PngRowSource = std::function<void(int y, std::uint8_t* rgb)>;

// Writes a width x height image (both at least 1) into out, a file open for
// binary writing, which stays open. False when libpng cannot be loaded (why,
// when given, says so) or gives up.
bool write_rgb_png(std::FILE* out, int width, int height, const PngRowSource& row,
                   std::string* why = nullptr);

}  // namespace sv::host
