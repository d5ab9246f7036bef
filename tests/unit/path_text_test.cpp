// Paths to and from the core's UTF-8, on each system's own path type.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "utf16.hpp"

namespace orvalia {
namespace {

// A name made of several non-ASCII characters must come back byte for byte from the path and stay
// one filename. It must also be found again by listing the temporary folder after a file of that
// name is written.
TEST(PathText, NonAsciiNamesRoundTripAndReachTheFileSystem) {
  const std::string name = "Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x94\x91.txt";
  const std::filesystem::path path = path_from_utf8(name);
  EXPECT_EQ(path_to_utf8(path), name);
  EXPECT_EQ(path_to_utf8(path.filename()), name) << "one name, not split or re-encoded";

  const std::filesystem::path file = std::filesystem::temp_directory_path() / path;
  std::ofstream(file) << "x";
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    found = found || path_to_utf8(entry.path().filename()) == name;
  }
  std::filesystem::remove(file);
  EXPECT_TRUE(found);
}

TEST(PathText, APathThatIsNotUnicodeHasNoText) {
  // One unit that no conversion can read is appended to a valid native path: a lone surrogate
  // where paths are UTF-16, 0xFF where they are bytes. In the other direction, invalid UTF-8 gives
  // an empty path.
  std::filesystem::path::string_type native = path_from_utf8("bad-").native();
  if constexpr (sizeof(std::filesystem::path::value_type) == sizeof(char16_t)) {
    native += static_cast<std::filesystem::path::value_type>(0xD800);  // a lone surrogate
  } else {
    native += static_cast<std::filesystem::path::value_type>(0xFF);  // never a UTF-8 byte
  }
  EXPECT_EQ(path_to_utf8(std::filesystem::path(native)), std::nullopt);
  EXPECT_EQ(path_from_utf8("\xFF"), std::filesystem::path());
}

}  // namespace
}  // namespace orvalia
