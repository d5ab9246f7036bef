#pragma once
// What every fuzz target shares: the input as text, and a check that stops the run with a message
// (libFuzzer keeps the input that made it stop).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string_view>

#include "worker_pool.hpp"

namespace orvalia::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Waits until a one-worker pool has run everything queued before now. Targets end each input with
// its work done: a finding is then the input's own, and nothing runs on the worker while the
// process ends (tasks use statics that exit destroys).
inline void drain(WorkerPool& pool) {
  std::promise<void> reached;
  pool.spawn([&reached] { reached.set_value(); });
  reached.get_future().wait();
}

}  // namespace orvalia::fuzz
