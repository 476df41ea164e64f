// Timing a hot path beside a peer that does the least work the same job
// needs (a flat array for the word memory, a byte-class loop for the
// tokenizer, a plain read for the pool file), both in every iteration of one
// run, so that the noise of a shared machine cancels in their ratio. The
// benchmark's own time is the subject's; the counters give the peer's time
// per iteration and the ratio subject / peer.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace sv::bench {

// For a benchmark registered with UseManualTime(). `per_iteration` scales
// the peer's counter (1: time per iteration; the number of items: time per
// item), in nanoseconds.
template <typename Subject, typename Peer>
void run_side_by_side(benchmark::State& state, Subject&& subject, Peer&& peer,
                      double per_iteration = 1) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  double subject_seconds = 0, peer_seconds = 0;
  bool subject_first = true;  // the two take turns at going first
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (subject_first)
      subject();
    else
      peer();
    const Clock::time_point middle = Clock::now();
    if (subject_first)
      peer();
    else
      subject();
    const Clock::time_point end = Clock::now();
    const double took = subject_first ? seconds(start, middle) : seconds(middle, end);
    subject_seconds += took;
    peer_seconds += subject_first ? seconds(middle, end) : seconds(start, middle);
    state.SetIterationTime(took);
    subject_first = !subject_first;
  }
  const double n = static_cast<double>(state.iterations()) * per_iteration;
  state.counters["ns"] = n > 0 ? 1e9 * subject_seconds / n : 0;
  state.counters["peer_ns"] = n > 0 ? 1e9 * peer_seconds / n : 0;
  state.counters["ratio"] = peer_seconds > 0 ? subject_seconds / peer_seconds : 0;
}

}  // namespace sv::bench
