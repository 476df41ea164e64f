// The running thread's machine stack on the host: where it ends, so that
// deep recursion can stop short of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sv::host {

// The lowest address and the size of the calling thread's stack; false
// when the system cannot tell.
bool thread_stack(std::uintptr_t& low, std::size_t& size);

}  // namespace sv::host
