// Fixed-point arithmetic and the random-number generator.
#pragma once

namespace sv {

class Interpreter;

class Arithmetic {
 public:
  explicit Arithmetic(Interpreter& in) : in_(in) {}

 private:
  [[maybe_unused]] Interpreter& in_;
};

}  // namespace sv
