// Binding the Xlib calls at run time (see xlib_calls.h).
#include "platform/host/xlib_calls.h"

#include <mutex>

#include "platform/host/shared_library.h"

namespace sv::host {

namespace {

struct LoadedXlib {
  XlibCalls calls;
  SharedLibrary library;
  bool ready = false;
};

LoadedXlib& loaded() {
  static LoadedXlib x;
  static std::once_flag once;
  // An early return still uses up the flag, so a failed load is not tried again in this process.
  std::call_once(once, [] {
    if (!x.library.open({"libX11.so.6", "libX11.so"})) return;
    bool all = true;
// bind() stands left of && so that it runs for every name, even after one has failed.
#define SV_XLIB_BIND(name) all = x.library.bind(x.calls.name, #name) && all;
    SV_XLIB_CALLS(SV_XLIB_BIND)
#undef SV_XLIB_BIND
    x.ready = all;
  });
  return x;
}

}  // namespace

bool load_xlib(std::string* why) {
  LoadedXlib& x = loaded();
  if (!x.ready && why) *why = "Xlib cannot be loaded: " + x.library.error();
  return x.ready;
}

// Does not check ready: if the library did not open, every pointer here is still null.
const XlibCalls& xlib() { return loaded().calls; }

}  // namespace sv::host
