// The nesting limit's slow paths: finding where the machine stack ends, and
// the capacity error (see nesting.h).
#include "interp/control/nesting.h"

#include <algorithm>
#include <cstddef>

#include "interp/interpreter.h"
#include "platform/dos/services.h"
#include "pool_strings.h"

namespace sv {

// What stays free below the deepest level: room for reporting the error
// (the context display, the dialogue's printing) and for whatever a level
// calls that does not nest (the geometry, the value display).
void Nesting::find_stack_floor() {
  std::uintptr_t low = 0;
  std::size_t size = 0;
  if (!dos::machine_stack(low, size)) {
    stack_floor_ = 1;
    return;
  }
  const std::size_t reserve = std::min<std::size_t>(size / 4, std::size_t{4} << 20);
  stack_floor_ = std::max<std::uintptr_t>(low + reserve, 1);
}

void Nesting::refuse() {
  in_.errors.capacity_error(PoolString::NestingDepthName, depth_);
}

}  // namespace sv
