// The Xlib calls of the program's windows (the screen's window and svpm's
// frames), bound from libX11 when the first window is about to open rather
// than by the loader at every start (platform/host/shared_library.h). Code
// calls xlib().XOpenDisplay(...) where it would call XOpenDisplay(...); the
// macros of the headers (DefaultScreen, XPutPixel, XDestroyImage ...) stay
// as they are, for they only reach into the structures.
//
// Include it last: Xlib's macros must not meet the names before it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace sv::host {

// clang-format off
#define SV_XLIB_CALLS(F)                                                              \
  F(XOpenDisplay) F(XCloseDisplay) F(XSetErrorHandler) F(XSync) F(XFlush)             \
  F(XPending) F(XNextEvent) F(XInternAtom) F(XFree)                                   \
  F(XCreateSimpleWindow) F(XCreateWindow) F(XDestroyWindow) F(XMapWindow)             \
  F(XMapRaised) F(XUnmapWindow) F(XResizeWindow) F(XMoveResizeWindow) F(XSelectInput) \
  F(XStoreName) F(XSetWMProtocols) F(XAllocSizeHints) F(XSetWMNormalHints)            \
  F(XSetClassHint) F(XChangeProperty)                                                 \
  F(XCreateGC) F(XFreeGC) F(XSetForeground) F(XSetFont) F(XLoadQueryFont)             \
  F(XFreeFont) F(XTextWidth) F(XDrawString) F(XDrawRectangle) F(XFillRectangle)       \
  F(XCreateImage) F(XPutImage) F(XLookupKeysym) F(XLookupString)
// clang-format on

struct XlibCalls {
#define SV_XLIB_FIELD(name) decltype(&::name) name = nullptr;
  SV_XLIB_CALLS(SV_XLIB_FIELD)
#undef SV_XLIB_FIELD
};

// Loads libX11 at the first call; false, with the reason, when it cannot be
// loaded or lacks a call. Safe to call from any thread, and again.
bool load_xlib(std::string* why = nullptr);
// The calls, once load_xlib() has returned true.
const XlibCalls& xlib();

}  // namespace sv::host
