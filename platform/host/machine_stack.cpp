// The calling thread's stack bounds, from the thread library.
#include "platform/host/machine_stack.h"

#include <pthread.h>

namespace sv::host {

bool thread_stack(std::uintptr_t& low, std::size_t& size) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
  void* address = nullptr;
  const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0 && size != 0;
  pthread_attr_destroy(&attributes);
  low = reinterpret_cast<std::uintptr_t>(address);
  return known;
}

}  // namespace sv::host
