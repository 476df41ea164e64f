// The nesting limit's slow paths: finding where the machine stack ends, and
// the capacity error (see nesting.h).
#include "interp/nesting.h"

#include <algorithm>
#include <cstddef>

#include "interp/interpreter.h"
#include "platform/dos/services.h"
#include "pool_strings.h"

namespace sv {

// What stays free below the deepest level: room for reporting the error
// (the context display, the dialogue's printing) and for whatever a level
// calls that does not nest (the geometry, the value display).
void Nesting::find_stack(std::uintptr_t frame) {
  std::uintptr_t low = 0;
  std::size_t size = 0;
  if (!dos::machine_stack(low, size) || frame - low >= size) {
    stack_low_ = 0;
    stack_size_ = UINTPTR_MAX;
    stack_floor_ = 0;
    return;
  }
  stack_low_ = low;
  stack_size_ = size;
  stack_floor_ = low + std::min<std::size_t>(size / 4, std::size_t{4} << 20);
}

void Nesting::refuse() {
  in_.errors.capacity_error(PoolString::NestingDepthName, depth_);
}

}  // namespace sv
