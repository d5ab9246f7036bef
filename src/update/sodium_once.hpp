#pragma once
// libsodium's one-time set-up (it picks the fastest implementations for this processor).
#include <sodium.h>

#include <mutex>

namespace orvalia {

inline void initialise_sodium_once() {
  static std::once_flag once;
  // It fails only without a random source, which verification does not use.
  std::call_once(once, [] {
    if (sodium_init() < 0) return;
  });
}

}  // namespace orvalia
