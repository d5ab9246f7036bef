#pragma once
// What every fuzz target shares: the input as text, and a check that stops the run with a message
// (libFuzzer keeps the input that made it stop).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvalia::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace orvalia::fuzz
