#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace orvalia {

// Z85 (ZeroMQ base-85) text of bytes whose count is a multiple of four: each big-endian 32-bit
// word gives five characters, most significant digit first.
std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace orvalia
