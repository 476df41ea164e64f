// The paged word memory and its two allocators.
#pragma once

namespace sv {

class Interpreter;

class WordMemory {
 public:
  explicit WordMemory(Interpreter& in) : in_(in) {}

 private:
  [[maybe_unused]] Interpreter& in_;
};

}  // namespace sv
