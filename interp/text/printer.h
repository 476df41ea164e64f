// Printing to the terminal, the log, the scratch line and new strings.
#pragma once

namespace sv {

class Interpreter;

class Printer {
 public:
  explicit Printer(Interpreter& in) : in_(in) {}

 private:
  [[maybe_unused]] Interpreter& in_;
};

}  // namespace sv
