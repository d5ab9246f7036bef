/*
 * Tests the vault that keeps a session token as one generic credential in the platform store,
 * against a fake store. They check the exact record fields written, the UTF-16LE round trip, and a
 * size limit counted in UTF-16 bytes. They check that load and clear absorb "not found" but save
 * does not, and how store error codes become messages. Finally they show that the name, target and
 * comment limits are checked, in order, by every operation before the store is ever called.
 */
#include "commands/token_vault.hpp"

#include <gtest/gtest.h>

#include "command_fakes.hpp"
#include "utf16.hpp"

namespace orvalia {
namespace {

using testing::FakeCredentialStore;

// The target is the account, a dot, then the service. The size cases in the last test rely on this
// form.
const std::u16string target = u"sanctum_token.com.orvalia.desktop";
// Type value that both the vault and `put_blob` use as part of the store key.
constexpr std::uint32_t generic = 1;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// `store` is declared before `vault`, so it already exists when the vault is built with it.
class TokenVaultTest : public ::testing::Test {
 protected:
  FakeCredentialStore store;
  TokenVault vault = make_session_token_vault(store, "com.orvalia.desktop", "0.1.0");

  // Loads the token and records a failure if loading fails, so callers can compare the optional
  // directly.
  std::optional<std::string> loaded() {
    auto result = vault.load();
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() ? result.value() : std::nullopt;
  }
  // Writes a raw blob straight into the fake store under the vault's key, bypassing `save`, to
  // test blobs that `save` would never produce.
  void put_blob(std::vector<std::uint8_t> blob) {
    CredentialRecord record;
    record.type = generic;
    record.target_name = target;
    record.blob = std::move(blob);
    store.entries[{target, generic}] = record;
  }
};

// With no entry, load gives null rather than an error, and clear succeeds.
TEST_F(TokenVaultTest, NothingStoredLoadsNullAndClearsQuietly) {
  EXPECT_EQ(loaded(), std::nullopt);
  EXPECT_TRUE(vault.clear().ok());
}

TEST_F(TokenVaultTest, WritesTheGenericCredentialRecord) {
  ASSERT_TRUE(vault.save("ab€").ok());
  ASSERT_EQ(store.entries.size(), 1u);
  const CredentialRecord& record = store.entries.at({target, generic});
  EXPECT_EQ(record.flags, 0u);
  EXPECT_EQ(record.type, 1u);
  EXPECT_EQ(record.target_name, target);
  EXPECT_EQ(record.comment, u"orvalia-desktop v0.1.0 for service 'com.orvalia.desktop', user 'sanctum_token'");
  EXPECT_EQ(record.last_written, 0u);
  // "€" (U+20AC) becomes the two bytes 0xac, 0x20.
  EXPECT_EQ(record.blob, (std::vector<std::uint8_t>{'a', 0, 'b', 0, 0xac, 0x20}));  // UTF-16LE, no BOM, no NUL
  EXPECT_EQ(record.persist, 3u);
  EXPECT_EQ(record.target_alias, u"");
  EXPECT_EQ(record.user_name, u"sanctum_token");
}

TEST_F(TokenVaultTest, TokensComeBackAsSaved) {
  const std::string non_bmp = "\xF0\x9F\x94\x91";  // U+1F511, two UTF-16 code units
  // 1280 'x' take 2560 UTF-16 bytes, and so do 639 surrogate pairs plus "xy" (639 × 4 + 4). Both
  // sit exactly at the limit and must be accepted.
  for (const std::string& token : {std::string("1|abcdef"), std::string(""), "clé " + non_bmp + " ñ",
                                   repeat("x", 1280), repeat(non_bmp, 639) + "xy"}) {
    SCOPED_TRACE(token.substr(0, 20));
    ASSERT_TRUE(vault.save(token).ok());
    // Going by the cases above, the token reached 2560 bytes of UTF-16 without being cut short.
    EXPECT_EQ(loaded(), std::optional<std::string>(token));  // the empty token loads as "", not null
  }
  EXPECT_EQ(store.entries.size(), 1u);  // each save replaced the one before
}

// One more unit goes over the limit: 1281 'x' make 2562 bytes, and 640 pairs plus "x" make 2562
// too. The size check comes before any store call, so the earlier token survives.
TEST_F(TokenVaultTest, TokenOverTheLimitIsRefusedBeforeTheStoreAndKeepsTheEarlierEntry) {
  ASSERT_TRUE(vault.save("earlier").ok());
  const std::string non_bmp = "\xF0\x9F\x94\x91";
  for (const std::string& token : {repeat("x", 1281), repeat(non_bmp, 640) + "x"}) {
    store.calls = 0;
    const Status saved = vault.save(token);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error_text(), "Attribute 'password' is longer than platform limit of 2560 chars");
    EXPECT_EQ(store.calls, 0);
    EXPECT_EQ(loaded(), std::optional<std::string>("earlier"));
  }
}

// Decoding happens only on load. Clear never reads the blob, so a bad entry can still be removed.
TEST_F(TokenVaultTest, BlobThatIsNotUtf16FailsToLoadButIsStillCleared) {
  for (const std::vector<std::uint8_t>& blob : {std::vector<std::uint8_t>{'a', 0, 'b'},         // odd size
                                                std::vector<std::uint8_t>{0x00, 0xd8, 'a', 0},  // lone high surrogate
                                                std::vector<std::uint8_t>{0x00, 0xdc}}) {       // lone low surrogate
    put_blob(blob);
    auto result = vault.load();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, "Password cannot be UTF-8 encoded");
    EXPECT_TRUE(vault.clear().ok());
    EXPECT_TRUE(store.entries.empty());
  }
}

TEST_F(TokenVaultTest, StoreFailuresAreClassifiedByCode) {
  struct Case {
    SystemErrorCode code;
    const char* text;
  };
  // Only code 1312 counts as "couldn't access"; other codes are store failures. Names are given
  // for the codes that have them, and any other code, such as 5, is printed as a number.
  const Case cases[] = {
      {1312, "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
      {87, "Platform secure storage failure: Windows ERROR_INVALID_PARAMETER"},
      {1004, "Platform secure storage failure: Windows ERROR_INVALID_FLAGS"},
      {2202, "Platform secure storage failure: Windows ERROR_BAD_USERNAME"},
      {5, "Platform secure storage failure: Windows error code 5"},
  };
  // Each operation reports the same classified text for the failing code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    store.fail_with = c.code;
    EXPECT_EQ(vault.save("t").error_text(), c.text);
    auto result = vault.load();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, c.text);
    EXPECT_EQ(vault.clear().error_text(), c.text);
  }
}

// Load turns a missing entry into null and clear turns it into success, but save passes it on as
// an error.
TEST_F(TokenVaultTest, NoEntryIsAbsorbedByLoadAndClearButNotBySave) {
  store.fail_with = error_code::not_found;
  EXPECT_EQ(vault.save("t").error_text(), "No matching entry found in secure storage");
  EXPECT_EQ(loaded(), std::nullopt);
  EXPECT_TRUE(vault.clear().ok());
}

TEST(TokenVaultLimits, NamesAreCheckedInOrderInUtf8Bytes) {
  struct Case {
    std::string service;
    std::string account;
    const char* text;
  };
  const std::string n_tilde = "\xC3\xB1";  // 2 bytes in UTF-8
  // 257 "ñ" take 514 UTF-8 bytes, over the 513 limit. Refused names in case two show the user is
  // checked before the target. The target in case three is "u", ".", then 32767 "s", so 32769 >
  // 32767. A 240-byte service pushes the comment past 256.
  const Case cases[] = {
      {"s", repeat(n_tilde, 257), "Attribute 'user' is longer than platform limit of 513 chars"},
      {repeat("s", 40000), repeat("u", 600), "Attribute 'user' is longer than platform limit of 513 chars"},
      {repeat("s", 32767), "u", "Attribute 'target' is longer than platform limit of 32767 chars"},
      {repeat("s", 240), "u", "Attribute 'comment' is longer than platform limit of 256 chars"},
  };
  // The limits refuse save, load and clear alike, all before the store is reached (`calls` stays
  // 0).
  for (const Case& c : cases) {
    FakeCredentialStore store;
    TokenVault vault(store, CredentialIdentity{c.service, c.account}, CredentialWriter{"w", "1"});
    EXPECT_EQ(vault.save("t").error_text(), c.text);
    auto loaded = vault.load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().text, c.text);
    EXPECT_EQ(vault.clear().error_text(), c.text);
    EXPECT_EQ(store.calls, 0);
  }
  // 256 "ñ" make 512 bytes, which fits the user limit. The user name also goes into the comment,
  // and that pushes it past 256, so even clear is refused there.
  FakeCredentialStore store;  // 256 chars of user just fit where 257 do not
  TokenVault fits(store, CredentialIdentity{"s", repeat(n_tilde, 256)}, CredentialWriter{"w", "1"});
  EXPECT_EQ(fits.clear().error_text(), "Attribute 'comment' is longer than platform limit of 256 chars");
}

}  // namespace
}  // namespace orvalia
