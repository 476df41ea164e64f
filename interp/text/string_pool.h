// The string pool: every text the interpreter keeps, by number.
#pragma once

namespace sv {

class Interpreter;

class StringPool {
 public:
  explicit StringPool(Interpreter& in) : in_(in) {}

 private:
  [[maybe_unused]] Interpreter& in_;
};

}  // namespace sv
