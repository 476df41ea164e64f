// A system library loaded while the program runs, at the first need, rather
// than by the loader at every start: Xlib only when a window opens, libpng
// only when an image is written. A program that needs neither never maps
// them (and does not pay for resolving their symbols).
//
// Owns the handle; the library stays loaded for the rest of the process.
#pragma once

#include <initializer_list>
#include <string>

namespace sv::host {

class SharedLibrary {
 public:
  // Tries the names in order (the versioned name first); false, with the
  // loader's reason in error(), when none loads.
  bool open(std::initializer_list<const char*> names);
  bool is_open() const { return handle_ != nullptr; }
  // The address of a symbol, or null (and error() says which).
  void* symbol(const char* name);
  // Fills a function pointer from the symbol of the same name; false when
  // the library lacks it.
  template <typename F>
  bool bind(F& function, const char* name) {
    function = reinterpret_cast<F>(symbol(name));
    return function != nullptr;
  }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace sv::host
