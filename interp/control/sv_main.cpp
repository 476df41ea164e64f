// sv: the interpreter's program entry.
#include "interp/interpreter.h"

#include <memory>

int main(int argc, char** argv) {
  auto interpreter = std::make_unique<sv::Interpreter>();
  return interpreter->run(argc, argv);
}
