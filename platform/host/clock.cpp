// The host's time, or SOURCE_DATE_EPOCH when it holds a whole number.
#include "platform/host/clock.h"

#include <cerrno>
#include <cstdlib>

namespace sv::host {
namespace {

// SOURCE_DATE_EPOCH when it holds a whole number of seconds.
bool fixed_epoch(std::time_t& t) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == 0) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != 0 || v < 0) return false;
  t = static_cast<std::time_t>(v);
  return true;
}

}  // namespace

std::tm current_time() {
  std::tm out = {};
  std::time_t t;
  if (fixed_epoch(t)) {
    gmtime_r(&t, &out);
  } else {
    t = std::time(nullptr);
    localtime_r(&t, &out);
  }
  return out;
}

}  // namespace sv::host
