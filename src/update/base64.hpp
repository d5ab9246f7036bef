#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding required and canonical), through libsodium.
#include <cstdint>
#include <string_view>
#include <vector>

#include "../result.hpp"

namespace orvalia {

// The decoded bytes, or the decoder's message ("Invalid symbol 35, offset 4.").
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace orvalia
