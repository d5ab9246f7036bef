// The token vault through the real Credential Manager functions. Each test keeps its own entry
// (its own service name), so tests running side by side never meet.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include "commands/token_vault.hpp"
#include "credential_store.hpp"

namespace orvalia::windows_port {
namespace {

// Each test gets a vault over the real Credential Manager store. TearDown clears the entry,
// ignoring the result, so nothing is left between runs.
class CredentialManagerVault : public ::testing::Test {
 protected:
  void TearDown() override { (void)vault.clear(); }

  // The current test's name makes the service unique, so each test reads and writes its own
  // credential target.
  static std::string service() {
    return std::string("com.orvalia.desktop.test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Each byte of the narrow name becomes one wchar_t, which gives the target the vault writes only
  // while the name is ASCII.
  std::wstring target_name() const {
    const std::string target = "sanctum_token." + service();
    return std::wstring(target.begin(), target.end());
  }

  CredentialManagerStore store;
  // store is declared before vault, so it is constructed by the time the vault is made over it.
  TokenVault vault = make_session_token_vault(store, service(), "0.1.0");
};

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string key = "\xF0\x9F\x94\x91";  // U+1F511: two UTF-16 code units

TEST_F(CredentialManagerVault, NothingStoredLoadsNothingAndClearsWithoutFailure) {
  const auto loaded = vault.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().text;
  EXPECT_FALSE(loaded.value().has_value());
  EXPECT_TRUE(vault.clear().ok());
}

TEST_F(CredentialManagerVault, TokensRoundTripAndTheLastSaveWins) {
  // The three tokens are plain ASCII, empty, and mixed two-, three- and four-byte UTF-8. Saving a
  // different token first each time shows the later save replaces it.
  for (const std::string& token : {std::string("1|plain-sanctum-token"), std::string(""),
                                  "\xC3\xB1" "and\xC3\xBA " + key + " \xE4\xB8\xAD"}) {
    ASSERT_TRUE(vault.save("an earlier token").ok());
    const Status saved = vault.save(token);
    ASSERT_TRUE(saved.ok()) << saved.error_text();
    const auto loaded = vault.load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    ASSERT_TRUE(loaded.value().has_value()) << "the empty token is an entry, not nothing";
    EXPECT_EQ(*loaded.value(), token);
  }
  ASSERT_TRUE(vault.clear().ok());
  EXPECT_FALSE(vault.load().value().has_value());
}

TEST_F(CredentialManagerVault, WritesTheGenericCredentialOthersFindByTargetAndType) {
  ASSERT_TRUE(vault.save("t" + key).ok());
  PCREDENTIALW credential = nullptr;
  ASSERT_TRUE(CredReadW(target_name().c_str(), CRED_TYPE_GENERIC, 0, &credential)) << GetLastError();
  EXPECT_EQ(credential->Type, DWORD{CRED_TYPE_GENERIC});
  // The vault is expected to save with enterprise persistence.
  EXPECT_EQ(credential->Persist, DWORD{CRED_PERSIST_ENTERPRISE});
  EXPECT_EQ(std::wstring(credential->UserName), L"sanctum_token");
  const std::vector<std::uint8_t> blob(credential->CredentialBlob,
                                       credential->CredentialBlob + credential->CredentialBlobSize);
  // 't' is 0x0074; the key's surrogate pair 0xD83D 0xDD11 follows, each code unit written low byte
  // first.
  EXPECT_EQ(blob, (std::vector<std::uint8_t>{'t', 0, 0x3d, 0xd8, 0x11, 0xdd}));  // UTF-16LE, no NUL
  CredFree(credential);
}

TEST_F(CredentialManagerVault, TheLimitIs1280CodeUnitsAndARefusedSaveKeepsTheEntry) {
  const std::string longest = repeat(key, 639) + "ab";  // 1,280 code units
  ASSERT_TRUE(vault.save(longest).ok());
  const Status refused = vault.save(repeat(key, 640) + "a");  // 1,281
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(), "Attribute 'password' is longer than platform limit of 2560 chars");
  // The refused save must leave the earlier 1,280-unit token in place.
  EXPECT_EQ(vault.load().value(), longest);
}

// Writes the entry directly, as another program could: three bytes cannot be whole UTF-16 code
// units, so load must fail while clear still removes the entry.
TEST_F(CredentialManagerVault, AnOddSizedBlobFailsToLoadButClears) {
  std::wstring target = target_name();
  std::wstring user = L"sanctum_token";
  BYTE blob[] = {'a', 0, 'b'};
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.CredentialBlobSize = sizeof blob;
  credential.CredentialBlob = blob;
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = user.data();
  ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();

  const auto loaded = vault.load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().text, "Password cannot be UTF-8 encoded");
  ASSERT_TRUE(vault.clear().ok());
  EXPECT_FALSE(vault.load().value().has_value());
}

}  // namespace
}  // namespace orvalia::windows_port
