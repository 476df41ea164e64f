// The tokenizer's innermost loop: read_token over a large generated program
// of symbols, numbers, strings and comments, read from a file as sv reads
// its input, and over token lists as macro bodies are read. Reports the
// characters scanned per second and the symbol lookups per second (each
// symbolic token of a line is looked up once). Reading from the file runs
// beside a loop that only finds the character class of each byte of the
// same text with the scanner's table and counts where the class changes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/side_by_side.h"
#include "interp/interpreter.h"
#include "pool_strings.h"
#include "tests/support/quiet_interpreter.h"

namespace {

// A program of `lines` lines in the style of a font program: names made of
// a few hundred distinct words, operators, numbers with fractions, strings
// and comments.
std::string generated_program(int lines) {
  static const char* const words[] = {"penpos", "z",    "draw",  "fill", "x",     "y",
                                      "top",    "bot",  "lft",   "rt",   "width", "height",
                                      "serif",  "stem", "curve", "hair", "dot",   "bar"};
  std::string text;
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < lines; ++i) {
    for (int k = 0; k < 6; ++k) {
      text += words[next() % 18];
      text += std::to_string(next() % 20);  // "penpos3": a name and a number
      text += k % 2 == 0 ? " := " : " + ";
      text += std::to_string(next() % 4000) + "." + std::to_string(next() % 1000) + "*";
      text += "(a_" + std::to_string(next() % 300) + "[" + std::to_string(k) + "]) ";
    }
    if (i % 4 == 0) text += "\"a string constant\" & \"x\";";
    if (i % 3 == 0) text += "  % a comment that the scanner skips to the line's end";
    text += ";\n";
  }
  return text;
}

struct Bench {
  sv::Interpreter in;
  std::filesystem::path home, dir;
  std::string path;
  std::string program;
  long characters = 0;

  explicit Bench(int lines) {
    sv::test::ready_quiet_interpreter(in);
    // The terminal's line below the file is empty: the input ends there.
    in.input.line_buffer[in.input.current.level_end] = sv::InputStack::end_line_char;
    in.input.buffer_first = static_cast<uint16_t>(in.input.current.level_end + 1);
    // The program lives in a directory of its own, under a DOS name.
    home = std::filesystem::current_path();
    dir = std::filesystem::temp_directory_path() / "sv_tokenizer_bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    path = "tokbench.sv";
    program = generated_program(lines);
    characters = static_cast<long>(program.size());
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(program.c_str(), f);
    std::fclose(f);
  }
  ~Bench() {
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }

  // Opens the program on a new file level, reading its first line.
  void open_program() {
    sv::InputStack& input = in.input;
    input.input_exhausted = false;
    input.open_file_level();
    in.files.set_file_name(path);
    in.files.open_text_in(input.current_file());
    input.current.level_name = PoolString::DefaultJobName;
    input.line_number = 1;
    input.read_file_line(input.current_file());
    input.current.level_end = input.buffer_last;
    input.line_buffer[input.current.level_end] = sv::InputStack::end_line_char;
    input.buffer_first = static_cast<uint16_t>(input.current.level_end + 1);
    input.current.level_pos = input.current.level_start;
  }

  // Every token of the program; strings are released as a consumer would.
  long read_all_tokens() {
    sv::InputStack& input = in.input;
    long lookups = 0;
    for (;;) {
      input.read_token();
      if (input.input_exhausted) return lookups;
      if (input.tok_sym != 0) ++lookups;
      if (input.tok_cmd == sv::StringConst) in.pool.release_string_ref(input.tok_mod);
    }
  }
};

// The peer: the class of every byte, and the number of class changes.
long class_runs(const std::string& text, const std::array<uint8_t, 256>& kinds) {
  long runs = 0;
  uint8_t previous = 0xFF;
  for (unsigned char c : text) {
    const uint8_t kind = kinds[c];
    runs += kind != previous;
    previous = kind;
  }
  return runs;
}

void BM_ReadTokensFromFile(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  long lookups = 0;
  sv::bench::run_side_by_side(
      state,
      [&] {
        b.open_program();
        lookups += b.read_all_tokens();
      },
      [&] { benchmark::DoNotOptimize(class_runs(b.program, b.in.input.char_kind)); });
  state.SetBytesProcessed(state.iterations() * b.characters);
  state.counters["chars/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * b.characters), benchmark::Counter::kIsRate);
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadTokensFromFile)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same tokens as a token list (a macro body), read again and again.
void BM_ReadTokensFromList(benchmark::State& state) {
  Bench b(200);
  sv::InputStack& input = b.in.input;
  b.open_program();
  sv::WordPtr head = sv::no_word, last = sv::no_word;
  long tokens = 0;
  for (;;) {
    input.read_token();
    if (input.input_exhausted) break;
    sv::WordPtr p = input.token_from_current();
    if (last == sv::no_word)
      head = p;
    else
      b.in.memory.set_chain(last, p);
    last = p;
    ++tokens;
  }
  for (auto _ : state) {
    input.push_token_list(head, sv::LoopText);  // a loop text is not freed when it ends
    for (long k = 0; k < tokens; ++k) {
      input.read_token();
      if (input.tok_cmd == sv::StringConst) b.in.pool.release_string_ref(input.tok_mod);
    }
    input.pop_token_list();
  }
  state.SetItemsProcessed(state.iterations() * tokens);
}
BENCHMARK(BM_ReadTokensFromList);

}  // namespace

BENCHMARK_MAIN();
