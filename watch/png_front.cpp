// The PNG front end: every picture written over the image, whole or not at
// all, and said so in the run's report. The image is written for speed
// rather than size, in one pass, by the proof page's own writer: it is
// rewritten at every save, and a picture of a font at proof resolution is
// millions of pixels.
#include <filesystem>

#include "fontutil/proof_page.h"
#include "watch/front_end.h"

namespace sv::watch {
namespace {

class PngFront : public FrontEnd {
 public:
  PngFront(std::string name, std::string here) : name_(std::move(name)), here_(std::move(here)) {}

  std::string show(const font::RgbImage& picture, const std::string&,
                   const std::string& job) override {
    std::string name = name_.empty() ? (job.empty() ? "svout" : job) + "-watch.png" : name_;
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(here_) / path;
    std::string error;
    if (!font::write_png(picture, path.string(), &error)) return "no picture: " + error;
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
