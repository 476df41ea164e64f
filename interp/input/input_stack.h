// The line buffer and the input stack.
#pragma once

namespace sv {

class Interpreter;

class InputStack {
 public:
  explicit InputStack(Interpreter& in) : in_(in) {}

 private:
  [[maybe_unused]] Interpreter& in_;
};

}  // namespace sv
