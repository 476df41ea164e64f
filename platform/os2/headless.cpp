// The headless display: an off-screen desktop of a fixed size. Frames keep
// their surfaces as ever (so a window's contents can be written as an
// image); nothing is shown and no user gives input. A message box is a line
// on standard error, answered at once.
#include <cstdio>

#include "platform/os2/layer_internal.h"

namespace sv::os2::detail {

namespace {

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(int width, int height) : width_(width), height_(height) {}
  bool headless() const override { return true; }
  int desktop_width() override { return width_; }
  int desktop_height() override { return height_; }
  std::uint16_t message_box(Window*, const char* text, const char* title) override {
    std::fprintf(stderr, "%s: %s\n", title, text);
    return message_box_answer_ok;
  }

 private:
  int width_, height_;
};

}  // namespace

std::unique_ptr<Backend> make_headless_backend(int width, int height) {
  return std::make_unique<HeadlessBackend>(width, height);
}

}  // namespace sv::os2::detail
