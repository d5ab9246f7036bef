/*
 * Draws the per-run values from the system's random source: a 16-byte key written as Z85 text, and
 * two version 4 UUIDs.
 */
#include "run_secrets.hpp"

#include <array>
#include <cstdio>

#include "z85.hpp"

namespace orvalia {

Result<std::string> random_uuid(System& system) {
  std::array<std::uint8_t, 16> b{};
  if (!system.fill_random(b)) return Error{"failed to generate a random identifier"};
  // Sets the version nibble to 4 and the two variant bits to 10, as version 4 UUIDs require.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  // Room for 32 hex digits, 4 hyphens and the terminating NUL.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return std::string(text);
}

std::optional<std::uint32_t> random_u32(System& system) {
  std::array<std::uint8_t, 4> b{};
  if (!system.fill_random(b)) return std::nullopt;
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

Result<RunSecrets> make_run_secrets(System& system) {
  std::array<std::uint8_t, 16> key{};
  // The key is drawn first, then the dispatch name, then the registry name; any failed draw stops
  // the whole set. The 16 key bytes give 20 Z85 characters.
  if (!system.fill_random(key)) return Error{"failed to generate invoke key"};
  auto dispatch = random_uuid(system);
  if (!dispatch) return dispatch.error();
  auto registry = random_uuid(system);
  if (!registry) return registry.error();
  return RunSecrets{z85_encode(key), dispatch.value(), registry.value()};
}

}  // namespace orvalia
