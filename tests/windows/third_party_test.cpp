// The libraries that scripts/windows-deps.sh builds from Debian's sources, as this build links them:
// statically, with their Windows back ends.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

#include <array>
#include <string>

#include "windows_test_support.hpp"

namespace orvalia::windows_port {
namespace {

// Checks that the linked curl reports Schannel in its TLS version text and has both the SSL and
// zlib features; ssl_version is asserted non-null first because building a std::string from a null
// pointer is undefined.
TEST(ThirdPartyLibraries, CurlSpeaksHttpsThroughSchannel) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos) << info->ssl_version;
  EXPECT_TRUE(info->features & CURL_VERSION_SSL);
  EXPECT_TRUE(info->features & CURL_VERSION_LIBZ);
}

TEST(ThirdPartyLibraries, SodiumSignsAndVerifies) {
  // sodium_init returns 0 when it initialises and 1 when it was already initialised, so both pass;
  // only -1 stops the test.
  ASSERT_GE(sodium_init(), 0);
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  crypto_sign_keypair(public_key.data(), secret_key.data());
  std::string message = "package bytes";
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret_key.data());
  // The lambda reads message each time it runs, so changing the message after signing is enough to
  // check that the same signature then fails.
  const auto verifies = [&] {
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), public_key.data()) == 0;
  };
  EXPECT_TRUE(verifies());
  // Flipping the lowest bit of one byte must be enough to make verification fail.
  message[0] ^= 1;
  EXPECT_FALSE(verifies());
}

// libzip takes UTF-8 file names on Windows: an archive under a non-ASCII folder.
TEST(ThirdPartyLibraries, ZipWritesAndReadsAnArchiveAtANonAsciiPath) {
  testing::ScratchFolder scratch;
  const std::string archive = testing::utf8_of(scratch.path() / L"p\u00e4ckage.zip");
  const std::string content = "setup";
  int error = 0;
  // ZIP_TRUNCATE starts from an empty archive even if the file exists; on failure libzip stores
  // its error code in error, which the assertion prints.
  zip_t* out = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(out, nullptr) << error;
  // With freep 0 libzip does not free the buffer, and it reads the bytes only when zip_close
  // writes the archive, so content must stay alive until then.
  zip_source_t* source = zip_source_buffer(out, content.data(), content.size(), 0);
  // The entry name is non-ASCII UTF-8 and is flagged as such, so reading it back by name checks
  // that the encoding survives the round trip.
  ASSERT_GE(zip_file_add(out, "sub/\xC3\xB1.exe", source, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(out);
  ASSERT_EQ(zip_close(out), 0);

  zip_t* in = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(in, nullptr) << error;
  EXPECT_STREQ(zip_get_name(in, 0, ZIP_FL_ENC_GUESS), "sub/\xC3\xB1.exe");
  zip_file_t* file = zip_fopen_index(in, 0, 0);
  ASSERT_NE(file, nullptr);
  std::string read(16, '\0');
  // The 16-byte buffer is larger than the five-byte content; it is trimmed to the count zip_fread
  // returns.
  read.resize(static_cast<std::size_t>(zip_fread(file, read.data(), read.size())));
  zip_fclose(file);
  // zip_discard closes without writing, since this archive was only read.
  zip_discard(in);
  EXPECT_EQ(read, content);
}

}  // namespace
}  // namespace orvalia::windows_port
