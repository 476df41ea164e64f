// SV_ASSERT: our check of an invariant the code relies on. It is compiled in
// Debug and sanitizer builds (the build defines SV_CHECKS, or NDEBUG is not
// set) and vanishes in release builds, RelWithDebInfo included. A failed
// check prints the file, the line and the condition and aborts at once.
//
// Use it only for what can never happen in a correct program: a node view
// reading a word of the wrong kind, a hand-over between subsystems whose
// contract is broken. An error the user can cause is reported and repaired
// through Errors, never asserted.
#pragma once

#if defined(SV_CHECKS) || !defined(NDEBUG)
#define SV_CHECKS_ON 1
#else
#define SV_CHECKS_ON 0
#endif

#if SV_CHECKS_ON

#include <cstdio>
#include <cstdlib>

namespace sv::check_detail {

[[noreturn]] inline void assertion_failed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace sv::check_detail

#define SV_ASSERT(cond) \
  ((cond) ? static_cast<void>(0) : ::sv::check_detail::assertion_failed(__FILE__, __LINE__, #cond))

#else

// Off: the condition is neither evaluated nor may it have effects the code
// depends on; sizeof keeps it compiled, so it cannot rot.
#define SV_ASSERT(cond) static_cast<void>(sizeof((cond) ? 1 : 0))

#endif
