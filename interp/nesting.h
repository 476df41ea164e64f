// The nesting of the scanner on the machine stack. The language nests
// freely: an expression holds expressions, a group runs statements inside
// an expression, and an expansion (a condition, a loop header, a macro's
// arguments, an expand-ahead) scans expressions and expands again. Each of
// these recurses in C++, and a program can nest without end while using no
// memory at all (a loop whose body only opens a parenthesis). So every
// primary and every expansion enters a level here, and a nesting deeper
// than `max_depth` ends the run with a capacity error, like every other
// exhausted resource, long before the machine stack runs out.
//
// sv gives the interpreter a stack on which max_depth levels fit in every
// build. Where the stack is smaller (an interpreter run on an ordinary
// thread, as tests do), the level that would come too near the stack's end
// is refused the same way, and the message names the depth reached.
//
// Nesting owns the current depth and the bounds of the stack it was last
// entered on, with the lowest address a level may start at (found again
// when a level is entered on another stack, as a test may do);
// NestingLevel enters one level for its lifetime, so the depth is right
// again however a level is left.
#pragma once

#include <cstdint>

namespace sv {

class Interpreter;

class Nesting {
 public:
  // Deeper than what the word memory allows for groups and macro calls, so
  // that a run which keeps them open reports the memory as before; and the
  // deepest level takes at most about a tenth of the interpreter's stack
  // (1 GB), in the sanitizer build with its large frames too.
  static constexpr int32_t max_depth = 100000;

  explicit Nesting(Interpreter& in) : in_(in) {}
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

  int32_t depth() const { return depth_; }

  void enter() {
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (frame - stack_low_ >= stack_size_) find_stack(frame);
    if (depth_ >= max_depth || frame < stack_floor_) refuse();
    ++depth_;
  }
  void leave() { --depth_; }

 private:
  Interpreter& in_;
  int32_t depth_ = 0;
  // The stack levels are entered on: none until the first level. When the
  // platform cannot tell, every address counts as inside and none as low.
  std::uintptr_t stack_low_ = 0;
  std::uintptr_t stack_size_ = 0;
  std::uintptr_t stack_floor_ = 0;

  void find_stack(std::uintptr_t frame);
  [[noreturn]] void refuse();
};

class NestingLevel {
 public:
  // Past the limit, the capacity error: the level is then not entered.
  explicit NestingLevel(Nesting& nesting) : nesting_(nesting) { nesting_.enter(); }
  ~NestingLevel() { nesting_.leave(); }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  Nesting& nesting_;
};

}  // namespace sv
