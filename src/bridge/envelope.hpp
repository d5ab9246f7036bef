#pragma once
// The envelope of one page call, as the page posts it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "../json_reader.hpp"

namespace orvalia {

struct Envelope {
  std::string cmd;
  std::uint64_t callback = 0;
  std::uint64_t error = 0;
  std::optional<std::string> module;      // __kovraModule: a built-in facility group
  std::optional<std::string> invoke_key;  // __KOVRA_INVOKE_KEY__
  json args = json::object();             // every other member
};

// Fails with the parser's message (the page sees it after "JSON error: ").
Result<Envelope> parse_envelope(std::string_view text);

}  // namespace orvalia
