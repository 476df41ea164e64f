// The PNG front end: every picture written over the image, whole or not at
// all, and said so in the run's report. The image is written for speed
// rather than size, in one pass: it is rewritten at every save, and a
// picture of a font at proof resolution is millions of pixels.
#include <png.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dos/atomic_file.h"
#include "watch/front_end.h"

namespace sv::watch {
namespace {

bool write_fast_png(const font::RgbImage& picture, const std::string& path, std::string* error) {
  dos::AtomicFile file;
  if (!file.open(path)) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  image.flags = PNG_IMAGE_FLAG_FAST;
  if (!png_image_write_to_stdio(&image, file.stream(), 0, picture.rgb.data(),
                                static_cast<png_int_32>(3 * picture.width), nullptr) ||
      !file.commit()) {
    *error = "cannot write " + path;
    if (image.message[0]) *error += std::string(": ") + image.message;
    file.discard();
    return false;
  }
  return true;
}

class PngFront : public FrontEnd {
 public:
  PngFront(std::string name, std::string here) : name_(std::move(name)), here_(std::move(here)) {}

  std::string show(const font::RgbImage& picture, const std::string&,
                   const std::string& job) override {
    std::string name = name_.empty() ? (job.empty() ? "svout" : job) + "-watch.png" : name_;
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(here_) / path;
    std::string error;
    if (!write_fast_png(picture, path.string(), &error)) return "no picture: " + error;
    return "picture written on " + name;
  }

  std::string describe() const override {
    return "each run's picture goes to " + (name_.empty() ? std::string("JOB-watch.png") : name_) +
           " (Ctrl-C ends the watch)";
  }

 private:
  std::string name_, here_;
};

}  // namespace

std::unique_ptr<FrontEnd> open_png(const std::string& png_name, const std::string& here) {
  return std::make_unique<PngFront>(png_name, here);
}

}  // namespace sv::watch
