#pragma once
// The signed packages made at build time by make_update_fixtures.sh.
#include <filesystem>
#include <string>
#include <vector>

#include "file_text.hpp"

namespace orvalia::testing {

inline std::filesystem::path update_fixture(const std::string& name) {
  return std::filesystem::path(ORVALIA_UPDATE_FIXTURES) / name;
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

// A fixture file (a public key or a signature) in the base64 form the updater receives.
inline std::string fixture_base64(const std::string& name) { return base64(read_file(update_fixture(name))); }

}  // namespace orvalia::testing
