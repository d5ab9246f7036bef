#pragma once
// The per-run values of the bridge: the invoke key every page call must carry, and the two hidden
// property names of the event machinery. Made once, before any window exists.
#include <cstdint>
#include <optional>
#include <string>

#include "../platform.hpp"

namespace orvalia {

struct RunSecrets {
  std::string invoke_key;      // 20 characters of Z85
  std::string dispatch_name;   // event dispatch function on window
  std::string registry_name;   // listener registry on window
};

// Fails with "failed to generate invoke key" when the system gives no random bytes.
Result<RunSecrets> make_run_secrets(System& system);

// A random (version 4) UUID in its lower-case hyphenated form.
Result<std::string> random_uuid(System& system);

// A random unsigned 32-bit number; nothing when the system gives no random bytes.
std::optional<std::uint32_t> random_u32(System& system);

}  // namespace orvalia
