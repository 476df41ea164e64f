// The interpreter: one object owning one member per subsystem. There is no
// other mutable state; a test makes a fresh Interpreter, feeds it input and
// inspects it. Subsystems reach each other through this object.
#pragma once

#include <string>

#include "interp/nesting.h"
#include "interp/options.h"
#include "interp/control/statements.h"
#include "interp/geometry/digitizer.h"
#include "interp/geometry/edges.h"
#include "interp/geometry/picture_commands.h"
#include "interp/geometry/envelopes.h"
#include "interp/geometry/octants.h"
#include "interp/geometry/outlines.h"
#include "interp/geometry/pens.h"
#include "interp/geometry/picture_commands.h"
#include "interp/geometry/control_points.h"
#include "interp/geometry/path_queries.h"
#include "interp/input/file_names.h"
#include "interp/input/input_stack.h"
#include "interp/input/expander.h"
#include "interp/input/symbols.h"
#include "interp/memory/word_memory.h"
#include "interp/output/base_file.h"
#include "interp/output/gf_writer.h"
#include "interp/output/metrics.h"
#include "interp/output/online_display.h"
#include "interp/output/tfm_writer.h"
#include "interp/output/ufo_writer.h"
#include "interp/text/errors.h"
#include "interp/text/printer.h"
#include "interp/text/string_pool.h"
#include "interp/types.h"
#include "interp/values/arithmetic.h"
#include "interp/values/declarations.h"
#include "interp/values/equations.h"
#include "interp/values/display.h"
#include "interp/values/expressions.h"
#include "interp/values/operators.h"
#include "interp/values/values.h"
#include "platform/dos/services.h"

namespace sv {

class Interpreter {
 public:
  Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // A whole run of the program; returns the exit code (the run's history).
  int run(int argc, char** argv);

  // The two steps of start-up that tests and benchmarks take too, so that
  // every subsystem starts from the same values everywhere. With the
  // memory's paging set up: every subsystem at its initial values. Then,
  // for a run that starts from nothing: the pool file read (a run that
  // cannot read it aborts), the memory made from scratch, the primitives.
  void set_initial_values();
  void make_base_from_nothing();

  // Subsystems, in the order they are constructed. Constructors only bind
  // the reference; start-up sets every initial value.
  Options options;
  Nesting nesting;
  StringPool pool;
  Printer printer;
  Errors errors;
  WordMemory memory;
  SymbolTable symbols;
  InputStack input;
  FileNames files;
  Arithmetic arith;
  Values values;
  Edges edges;
  PictureCommands pictures;
  Octants octants;
  Digitizer digitizer;
  Pens pens;
  Envelopes envelopes;
  Equations equations;
  Display display;
  Operators operators;
  Expressions expressions;
  Declarations declarations;
  Statements statements;
  Expander expander;
  ControlPoints controls;
  PathQueries queries;
  BaseFiles bases;
  Metrics metrics;
  TfmWriter tfm;
  GfWriter gf;
  OnlineDisplay online;
  Outlines outlines;
  UfoWriter ufo;

  // The base identification string: 0 while no base is loaded. Start-up,
  // the log's first line and base files read it; loading or dumping a base
  // sets it.
  StrNumber base_ident = 0;
  // Whether the end command that ended the run also dumps a base.
  bool end_command_dumps = false;
  // The symbol fed to the input first when a run starts (0: none); set by
  // the start-symbol statement and kept in the base file.
  Symbol start_symbol = 0;

  // The text of string s as the outside world spells it.
  std::string external_text(StrNumber s) const;

 private:
  void start_up(int argc, char** argv);
  void check_constants();
  ASCIICode first_line_char() const;
  void load_base_named_on_first_line();
  void report_refused_base();
  void read_date_and_time();
  void main_loop();
  void wind_up();
  void report_open_conditionals();
  // The end-of-run work: statistics, the metric and GF files, the log.
  void finish_run_output();
  void write_statistics();
  void finish_metric_file();
  void write_metric_statistics();
  void close_transcript();
  dos::EditRequest edit_request() const;
};

}  // namespace sv
