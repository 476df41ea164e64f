// Loading a system library at run time (see shared_library.h).
#include "platform/host/shared_library.h"

#include <dlfcn.h>

namespace sv::host {

bool SharedLibrary::open(std::initializer_list<const char*> names) {
  // Once loaded, later calls succeed whatever names they pass.
  if (handle_) return true;
  for (const char* name : names) {
    // RTLD_NOW makes unresolved symbols fail here, while another name can still be tried.
    handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_) return true;
    const char* why = dlerror();
    error_ = why ? why : std::string(name) + " cannot be loaded";
  }
  return false;
}

void* SharedLibrary::symbol(const char* name) {
  // Leaves error_ alone, so the reason from a failed open() survives.
  if (!handle_) return nullptr;
  void* address = dlsym(handle_, name);
  if (!address) error_ = std::string(name) + " is missing from the library";
  return address;
}

}  // namespace sv::host
