// A small stand-alone driver for the fuzz targets, so that they build and run
// with any compiler: random inputs, and mutations of the inputs seen so far
// and of the seed files, for a given time or number of runs.
//
//   <target>_fuzz [-seconds=N] [-runs=N] [-max_len=N] [seed files or dirs...]
//
// A crash or sanitizer report ends the run; the input that caused it is saved
// as crash-<target>.bin in the current directory first.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Sanitizers call this before they end the process, when they are linked in.
extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

namespace {

// The input being tried and where to save it if the target dies on it.
// (Driver state only; a signal handler can reach nothing else.)
const std::vector<uint8_t>* current_input = nullptr;
char crash_path[512];

void save_current_input() {
  if (current_input == nullptr) return;
  int fd = open(crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < current_input->size()) {
    ssize_t w = write(fd, current_input->data() + done, current_input->size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  close(fd);
}

void on_fatal_signal(int sig) {
  save_current_input();
  signal(sig, SIG_DFL);
  raise(sig);
}

std::vector<std::vector<uint8_t>> load_seeds(const std::vector<std::string>& paths) {
  std::vector<std::vector<uint8_t>> seeds;
  auto add = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (const std::string& p : paths) {
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) add(e.path());
    } else if (std::filesystem::exists(p)) {
      add(p);
    }
  }
  return seeds;
}

void mutate(std::vector<uint8_t>& d, std::mt19937_64& rng, size_t max_len) {
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < edits; ++i) {
    size_t pos = d.empty() ? 0 : rng() % d.size();
    switch (rng() % 6) {
      case 0:
        if (!d.empty()) d[pos] = static_cast<uint8_t>(rng());
        break;
      case 1:
        if (!d.empty()) d[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 2:
        if (d.size() < max_len) d.insert(d.begin() + static_cast<long>(pos), static_cast<uint8_t>(rng()));
        break;
      case 3:
        if (!d.empty()) d.erase(d.begin() + static_cast<long>(pos));
        break;
      case 4: {  // interesting bytes
        static const uint8_t special[] = {0, 1, 0x7f, 0x80, 0xff, '\n', '\r', ' ', '%', '"', ';'};
        if (!d.empty()) d[pos] = special[rng() % sizeof special];
        break;
      }
      case 5:
        if (!d.empty()) d.resize(pos);
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  long runs = -1;
  size_t max_len = 4096;
  std::vector<std::string> seed_paths;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-seconds=", 0) == 0) seconds = std::atof(a.c_str() + 9);
    else if (a.rfind("-runs=", 0) == 0) runs = std::atol(a.c_str() + 6);
    else if (a.rfind("-max_len=", 0) == 0) max_len = static_cast<size_t>(std::atol(a.c_str() + 9));
    else seed_paths.push_back(a);
  }
  std::vector<std::vector<uint8_t>> pool = load_seeds(seed_paths);
  for (const auto& s : pool) LLVMFuzzerTestOneInput(s.data(), s.size());
  if (pool.empty()) pool.emplace_back();
  std::mt19937_64 rng(12345);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long done = 0;
  std::string crash_name = std::string("crash-") +
                           std::filesystem::path(argv[0]).filename().string() + ".bin";
  std::snprintf(crash_path, sizeof crash_path, "%s", crash_name.c_str());
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) signal(sig, on_fatal_signal);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(save_current_input);
  while ((runs < 0 || done < runs) && (runs >= 0 || std::chrono::steady_clock::now() < deadline)) {
    std::vector<uint8_t> input;
    if (rng() % 4 == 0) {
      input.resize(rng() % (max_len + 1));
      for (auto& b : input) b = static_cast<uint8_t>(rng());
    } else {
      input = pool[rng() % pool.size()];
      mutate(input, rng, max_len);
    }
    current_input = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    current_input = nullptr;
    if (pool.size() < 256 && rng() % 16 == 0) pool.push_back(input);
    ++done;
  }
  std::printf("%s: %ld inputs, no crash\n", argv[0], done);
  return 0;
}
