// What an interpreter prints while a routine runs, caught as a text: the
// printer is pointed at a new pool string for the call, and the string is
// given back to the pool afterwards. For fixtures of every kind.
#pragma once

#include <string>

#include "interp/interpreter.h"

namespace sv::test {

template <typename Print>
std::string printed(Interpreter& in, Print print) {
  Printer& pr = in.printer;
  const OutputTarget target = pr.target;
  pr.target = to_new_string;
  print();
  pr.target = target;
  StringPool& pool = in.pool;
  const StrNumber s = pool.finish_string();
  std::string t(pool.pool_bytes.begin() + pool.string_start[s],
                pool.pool_bytes.begin() + pool.string_start[s + 1]);
  pool.drop_string(s);
  return t;
}

}  // namespace sv::test
