#pragma once
// Verification of minisign signatures (Ed25519 over the data, "Ed", or over its BLAKE2b-512
// digest, "ED"; a global signature over the signature and its trusted comment).
#include <cstdint>
#include <span>
#include <string_view>

#include "../result.hpp"

namespace orvalia {

// `signature` and `public_key` are the base64 texts of a whole minisign signature file and a whole
// public-key file. Fails with the text the page receives: "Signature decoding error: …", "The
// signature … could not be decoded, …" or "Verify signature error: …".
Status verify_minisign(std::span<const std::uint8_t> data, std::string_view signature, std::string_view public_key);

}  // namespace orvalia
