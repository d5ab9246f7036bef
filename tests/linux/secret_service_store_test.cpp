// Runs inside a private session bus with an unlocked keyring (session_services.py), apart from the
// cases named Unreachable, which run with no bus at all, and Locked, which lock the keyring.
#include "secret_service_store.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/token_vault.hpp"

namespace orvalia::linux_port {
namespace {

namespace fs = std::filesystem;

// The name the vault files the token under, used here as the target attribute so outside lookups
// hit the same item.
const char* target = "sanctum_token.com.orvalia.desktop";

// Stores a secret under the entry's key the way another program would.
void store_with_secret_tool(const std::string& secret) {
  // The secret sits inside single quotes for the shell, so it must not contain a single quote; it
  // is stored with the same target and type 1 the store uses.
  const std::string command = std::string("printf '%s' '") + secret +
                              "' | secret-tool store --label=other target " + target + " type 1";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// The items of the entry's key, found the way any other program would find them.
int item_count() {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target));
  g_hash_table_insert(attributes, const_cast<char*>("type"), const_cast<char*>("1"));
  // SECRET_SEARCH_ALL returns every matching item rather than the first, so a duplicate would
  // raise the count.
  GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
  const int count = static_cast<int>(g_list_length(items));
  // g_list_free_full unrefs each returned item before freeing the list.
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
  return count;
}

// Scans every regular file under root as raw bytes for needle, following subfolders.
bool file_tree_contains(const fs::path& root, const std::string& needle) {
  for (const auto& file : fs::recursive_directory_iterator(root)) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(needle) != std::string::npos) return true;
  }
  return false;
}

// For a locked or missing service, save, load and clear must all fail with this same text.
void expect_storage_not_accessible(TokenVault& vault) {
  const std::string text = "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION";
  EXPECT_EQ(vault.save("new").error_text(), text);
  auto loaded = vault.load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().text, text);
  EXPECT_EQ(vault.clear().error_text(), text);
}

class SecretServiceStoreTest : public ::testing::Test {
 protected:
  // The keyring is shared by every test on the bus, so each test starts by clearing the token.
  void SetUp() override { ASSERT_TRUE(vault.clear().ok()); }

  std::optional<std::string> loaded() {
    auto result = vault.load();
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() ? result.value() : std::nullopt;
  }

  SecretServiceStore store;
  // Declared after store, so the vault is built once store exists.
  TokenVault vault = make_session_token_vault(store, "com.orvalia.desktop", "0.1.0");
};

TEST_F(SecretServiceStoreTest, TokensRoundTripAndReplaceEachOther) {
  EXPECT_EQ(loaded(), std::nullopt);
  // Covers plain ASCII, multi-byte UTF-8 and the empty string; each save replaces the previous
  // item, so exactly one remains.
  for (const std::string token : {"first", "cl\xC3\xA9 \xF0\x9F\x94\x91", ""}) {
    ASSERT_TRUE(vault.save(token).ok());
    EXPECT_EQ(loaded(), std::optional<std::string>(token));  // the empty token loads as "", not null
    EXPECT_EQ(item_count(), 1);
  }
  ASSERT_TRUE(vault.clear().ok());
  EXPECT_EQ(loaded(), std::nullopt);
  EXPECT_EQ(item_count(), 0);
  // Clearing when nothing is stored still succeeds.
  EXPECT_TRUE(vault.clear().ok());
}

TEST_F(SecretServiceStoreTest, RecordFieldsAreKeptBesideTheBlob) {
  ASSERT_TRUE(vault.save("abc").ok());
  CredentialRecord record;
  ASSERT_EQ(store.read(u"sanctum_token.com.orvalia.desktop", 1, record), 0u);
  // The blob is the token in UTF-16LE, so "abc" becomes six bytes, each character followed by 0.
  EXPECT_EQ(record.blob, (std::vector<std::uint8_t>{'a', 0, 'b', 0, 'c', 0}));
  EXPECT_EQ(record.user_name, u"sanctum_token");
  EXPECT_EQ(record.comment, u"orvalia-desktop v0.1.0 for service 'com.orvalia.desktop', user 'sanctum_token'");
  EXPECT_EQ(record.persist, 3u);
  EXPECT_EQ(record.target_alias, u"");
  // A different target, or the right target with type 2, is not found.
  EXPECT_EQ(store.read(u"sanctum_token.other", 1, record), error_code::not_found);
  EXPECT_EQ(store.read(u"sanctum_token.com.orvalia.desktop", 2, record), error_code::not_found);
}

TEST_F(SecretServiceStoreTest, EntryOfAnotherToolIsFoundByTargetAndTypeAlone) {
  store_with_secret_tool("ab");  // two bytes: the one UTF-16 unit U+6261
  EXPECT_EQ(loaded(), std::optional<std::string>("\xE6\x89\xA1"));
  ASSERT_TRUE(vault.save("mine").ok());  // replaces the other tool's item
  EXPECT_EQ(item_count(), 1);
  EXPECT_EQ(loaded(), std::optional<std::string>("mine"));
}

TEST_F(SecretServiceStoreTest, OddBlobFailsToLoadAndIsStillCleared) {
  // Three bytes cannot split into two-byte UTF-16 units, so load fails, yet clear still removes
  // the item.
  store_with_secret_tool("abc");
  auto result = vault.load();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "Password cannot be UTF-8 encoded");
  ASSERT_TRUE(vault.clear().ok());
  EXPECT_EQ(item_count(), 0);
}

TEST_F(SecretServiceStoreTest, TokenNeverReachesTheDiskInClear) {
  const std::string token = "orvalia-plain-token-4f1c9a";
  ASSERT_TRUE(vault.save(token).ok());
  const char* data_home = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data_home, nullptr);
  std::string utf16;
  // Builds the UTF-16LE form of the ASCII token by adding a zero after each byte, so both
  // encodings are searched.
  for (char c : token) utf16 += std::string{c, '\0'};
  EXPECT_FALSE(file_tree_contains(data_home, token));
  EXPECT_FALSE(file_tree_contains(data_home, utf16));
}

TEST(SecretServiceStoreLocked, LockedKeyringIsStorageNotAccessible) {
  SecretServiceStore store;
  TokenVault vault = make_session_token_vault(store, "com.orvalia.desktop", "0.1.0");
  // Saves before locking so an item exists behind the locked collection.
  ASSERT_TRUE(vault.save("kept").ok());
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  GList* collections = secret_service_get_collections(service);
  // secret_service_lock_sync returns how many objects it locked, so at least one collection must
  // lock.
  ASSERT_GE(secret_service_lock_sync(service, collections, nullptr, nullptr, nullptr), 1);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  expect_storage_not_accessible(vault);
}

TEST(SecretServiceStoreUnreachable, NoServiceIsStorageNotAccessible) {
  SecretServiceStore store;
  TokenVault vault = make_session_token_vault(store, "com.orvalia.desktop", "0.1.0");
  // With no bus, the same three operations must fail with the not-accessible text.
  expect_storage_not_accessible(vault);
}

}  // namespace
}  // namespace orvalia::linux_port
