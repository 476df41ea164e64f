// File names scanned from the input, input files and the transcript.
#pragma once

namespace sv {

class Interpreter;

class FileNames {
 public:
  explicit FileNames(Interpreter& in) : in_(in) {}

 private:
  [[maybe_unused]] Interpreter& in_;
};

}  // namespace sv
