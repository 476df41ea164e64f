// The printed forms of variable names and dependency lists, as traces of
// equations and the value display show them. A variable's name is built from
// its node upwards (the components of tuples, subscripts, attributes, the
// root's symbol); a dependency list prints as a sum of coefficients and
// names followed by its constant.
#pragma once

#include "interp/types.h"

namespace sv {

class Interpreter;

// The name of the variable that value node p belongs to; a capsule prints
// as the capsule prefix and its word number.
void emit_variable_name(Interpreter& in, WordPtr p);

// Dependency list p of type t (NumericDependent or NumericScaledDependent).
void show_dep_list(Interpreter& in, WordPtr p, ValueType t);

// One rescaling mark for each rescaling recorded in a serial number.
void emit_rescale_marks(Interpreter& in, int32_t serial);

}  // namespace sv
