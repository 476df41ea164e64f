// Error reporting, the error dialogue and the ending errors.
#pragma once

namespace sv {

class Interpreter;

class Errors {
 public:
  explicit Errors(Interpreter& in) : in_(in) {}

 private:
  [[maybe_unused]] Interpreter& in_;
};

}  // namespace sv
