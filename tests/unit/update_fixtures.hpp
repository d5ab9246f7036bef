#pragma once
// The signed packages made at build time by make_update_fixtures.sh, and base64 as the manifest
// and the configuration carry minisign files.
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvalia::testing {

inline std::filesystem::path update_fixture(const std::string& name) {
  return std::filesystem::path(ORVALIA_UPDATE_FIXTURES) / name;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A fixture file (a public key or a signature) in the base64 form the updater receives.
inline std::string fixture_base64(const std::string& name) { return base64(read_file(update_fixture(name))); }

}  // namespace orvalia::testing
