#include "http_client_table.hpp"

#include "../run_secrets.hpp"

namespace orvalia {

std::optional<std::uint32_t> HttpClientTable::add(const HttpClientSettings& settings, System& system) {
  // A drawn id that a live client already has is drawn again; a few draws end any real run.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto id = random_u32(system);
    if (!id) return std::nullopt;
    const std::lock_guard lock(m_lock);
    if (m_clients.emplace(*id, settings).second) return id;
  }
  return std::nullopt;
}

void HttpClientTable::drop(std::uint32_t id) {
  const std::lock_guard lock(m_lock);
  m_clients.erase(id);
}

std::optional<HttpClientSettings> HttpClientTable::find(std::uint32_t id) const {
  const std::lock_guard lock(m_lock);
  const auto it = m_clients.find(id);
  if (it == m_clients.end()) return std::nullopt;
  return it->second;
}

}  // namespace orvalia
