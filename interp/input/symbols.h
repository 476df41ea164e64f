// The symbol table, the primitives, the internal quantities and the save chain.
#pragma once

namespace sv {

class Interpreter;

class SymbolTable {
 public:
  explicit SymbolTable(Interpreter& in) : in_(in) {}

 private:
  [[maybe_unused]] Interpreter& in_;
};

}  // namespace sv
