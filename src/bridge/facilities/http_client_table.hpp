#pragma once
// The Http group's clients by their random 32-bit ids: what each was created with. A client lives
// until the page drops it or the process ends, across page reloads. Thread-safe.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "../../platform.hpp"

namespace orvalia {

struct HttpClientSettings {
  unsigned max_redirects = 10;
  std::chrono::milliseconds connect_timeout{30'000};
};

class HttpClientTable {
 public:
  // Registers a client under an id no live client has; nothing when the system gives no random
  // bytes.
  std::optional<std::uint32_t> add(const HttpClientSettings& settings, System& system);
  // An id that names no client is ignored.
  void drop(std::uint32_t id);
  std::optional<HttpClientSettings> find(std::uint32_t id) const;

 private:
  mutable std::mutex m_lock;  // guards m_clients
  std::map<std::uint32_t, HttpClientSettings> m_clients;
};

}  // namespace orvalia
