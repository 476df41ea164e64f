// The end-of-run work, in its order: the statistics of what the run used,
// the metric file, the glyph file, the proof sheet of a proof-mode run, and
// the closing of the log. It also follows an ending error, so that the
// files are still finished.
#include <cstdio>

#include "fontutil/proof_page.h"
#include "interp/interpreter.h"
#include "platform/dos/file_names.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// The glyph file's name with its extension replaced by ".proof.png": the
// sheet of `demo.2400gf` is `demo.proof.png`, beside it.
std::string proof_sheet_name(const std::string& gf_name) {
  size_t slash = gf_name.find_last_of("/\\");
  size_t dot = gf_name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return gf_name + ".proof.png";
  return gf_name.substr(0, dot) + ".proof.png";
}

// In a proof-mode run (titles and labels written into the glyph file), the
// glyph file just finished is drawn with its metrics as a proof sheet:
// every glyph labelled, with its reference point, baseline, escapement and
// labelled points, at the proof resolution.
void write_proof_sheet(Interpreter& in, StrNumber gf_name, StrNumber tfm_name) {
  std::string gf_path, tfm_path;
  const std::string sheet_name = proof_sheet_name(in.external_text(gf_name));
  std::string sheet_path;
  if (!dos::full_path_name(gf_path, in.external_text(gf_name), 4096) ||
      !dos::full_path_name(sheet_path, sheet_name, 4096))
    return;
  if (tfm_name != 0) dos::full_path_name(tfm_path, in.external_text(tfm_name), 4096);
  font::PageRequest request;
  request.fonts = {gf_path};
  request.tfms = {tfm_path};
  font::RgbImage page;
  std::string error;
  if (font::render_proof_page(request, &page, &error) &&
      font::write_png(page, sheet_path, &error)) {
    in.printer.start_line_with(P::ProofSheetWrittenOn);
    for (char c : sheet_name) in.printer.emit_char(static_cast<ASCIICode>(c));
    in.printer.emit_char('.');
    return;
  }
  in.printer.start_line_with(P::ProofSheetNotWritten);
  for (char c : error) in.printer.emit_char(static_cast<ASCIICode>(c));
}

}  // namespace

// The steps run one after the other. An ending error inside one (a metric
// file that cannot be written and nobody to ask for another name) ends that
// step only; the next ones still run, and none runs twice: the widths that
// the glyph file needs are compressed once, and the glyph file and the log
// are always closed.
void Interpreter::finish_run_output() {
  enum Step {
    Statistics,
    OutlineFont,
    Widths,
    MetricFile,
    GlyphFile,
    ProofSheet,
    Transcript,
    Done
  };
  // The glyph file's name, kept for the proof sheet: finishing the file
  // forgets it.
  const StrNumber gf_name = gf.gf_file_name;
  const auto& internal = symbols.internal;
  int next = Statistics;
  while (next != Done) {
    const int step = next++;
    try {
      switch (step) {
        case Statistics:
          if (internal[int_trace_stats] > 0 && files.log_open) write_statistics();
          break;
        case OutlineFont:
          ufo.finish_outline_font();
          break;
        case Widths:
          if (gf.is_open() || internal[int_write_metrics] > 0) {
            tfm.take_over_memory();
            tfm.compress_widths();
            tfm.settle_design_size();
            tfm.settle_check_sum();
          }
          break;
        case MetricFile:
          if (internal[int_write_metrics] > 0) finish_metric_file();
          break;
        case GlyphFile:
          gf.finish_gf();
          break;
        case ProofSheet:
          if (internal[int_proof_marks] > 0 && gf_name != 0)
            write_proof_sheet(*this, gf_name, tfm.tfm_file_name);
          break;
        case Transcript:
          close_transcript();
          break;
      }
    } catch (const EndOfRun&) {
    }
  }
  printer.flush_terminal();
}

void Interpreter::finish_metric_file() {
  tfm.compress_heights_depths_italics();
  symbols.internal[int_write_metrics] = 0;
  if (!files.log_open) files.open_transcript();
  tfm.write_tfm();
  if (symbols.internal[int_trace_stats] > 0) write_metric_statistics();
  printer.start_line_with(P::MetricsWrittenOn);
  printer.emit_string_safe(tfm.tfm_file_name);
  printer.emit_char('.');
  files.close_stream(tfm.tfm_file);
}

void Interpreter::close_transcript() {
  if (!files.log_open) return;
  std::FILE* log = files.log_file.stream;
  if (printer.log_column > 0 && log != nullptr) std::fputc('\n', log);
  printer.log_column = 0;
  files.close_log();
  printer.set_log(nullptr);
  printer.target = static_cast<OutputTarget>(printer.target - 2);
  if (printer.target == to_terminal) {
    printer.start_line_with(P::TranscriptWrittenOn);
    printer.emit_string_safe(files.log_name);
    printer.emit_char('.');
  }
}

// Written straight into the log, each line ended; the printer's column
// stays right.
void Interpreter::write_metric_statistics() {
  std::FILE* log = files.log_file.stream;
  if (log == nullptr) return;
  const int32_t steps =
      metrics.lig_count - (metrics.boundary_label < Metrics::undefined_label ? 1 : 0);
  std::fprintf(log, " \n(You used %dw,%dh,%dd,%di,%dl,%dk,%de,%dp metric file positions\n",
               tfm.width_count, tfm.height_count, tfm.depth_count, tfm.italic_count, steps,
               metrics.kern_count, metrics.recipe_count, metrics.font_param_count);
  std::fprintf(log, "  out of 256w,16h,16d,64i,%dl,%dk,256e,%dp)\n", Metrics::lig_table_size,
               Metrics::max_kerns, Metrics::max_font_params);
  printer.log_column = 0;
}

void Interpreter::write_statistics() {
  std::FILE* log = files.log_file.stream;
  if (log == nullptr) return;
  int strings_made = pool.string_peak - pool.base_string_count;
  std::fprintf(log, " \nHere is how much of SCRIVELLE's memory you used:\n");
  std::fprintf(log, " %d string%s out of %d\n", strings_made, strings_made == 1 ? "" : "s",
               StringPool::max_strings - pool.base_string_count);
  std::fprintf(log, " %d string characters out of %d\n", pool.pool_peak - pool.base_pool_used,
               static_cast<int>(options.pool_size) - pool.base_pool_used);
  std::fprintf(log, " %d words of memory out of %d\n", memory.low_used + memory.high_used,
               top_word + 1);
  std::fprintf(log, " %d symbolic tokens out of %d\n", symbols.symbol_count, hash_size);
  std::fprintf(log, " %di,%dn,%dr,%dp,%db stack positions out of %di,%dn,%dr,%dp,%db\n",
               input.input_depth_peak, symbols.internal_count, octants.rounding_peak,
               input.macro_arg_peak, input.buffer_peak, InputStack::stack_size,
               SymbolTable::max_internals, max_rounding_points, InputStack::max_macro_args,
               InputStack::buf_size);
  printer.log_column = 0;
}

}  // namespace sv
