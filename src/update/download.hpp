#pragma once
// The package download: streamed into memory, with a progress event before each piece is kept and
// "DOWNLOADED" at the end.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../http/http_client.hpp"
#include "../platform.hpp"
#include "../result.hpp"
#include "update_events.hpp"

namespace orvalia {

using Package = std::vector<std::uint8_t>;

// A Content-Length value counts only when it is visible ASCII and tabs and reads as an unsigned
// 64-bit decimal number, with an optional leading "+".
std::optional<std::uint64_t> read_content_length(const std::string* value);

// Blocking. Fails with "Kovra API error: Network Error: …" or "Network error: Download request
// failed with status: …". The package is received into one buffer, sized by the announced length
// when there is one; `system` may back it with large pages.
Result<Package> download_package(HttpClient& http, const std::string& url, UpdateEvents& events,
                                 std::optional<StallLimit> stall, const System& system);

}  // namespace orvalia
