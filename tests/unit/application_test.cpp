/*
 * Tests cover preparing the profile folder and the build configuration. prepare_profile_folder
 * must create missing parents and keep an existing folder's contents on reuse. Off Windows it must
 * also leave the folder open to its owner only. It must fail when a plain file blocks the path,
 * and give an ok but empty result when no data folder is known. The configuration tests check how
 * the apex domain and the content security policy are derived, and that the values from
 * build_config agree with each other. Each filesystem test works under the path of its own
 * TempFolder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "application.hpp"
#include "config.hpp"
#include "temp_folder.hpp"

namespace orvalia {
namespace {

namespace fs = std::filesystem;

using TempDir = testing::TempFolder;

TEST(ProfileFolder, IsCreatedWithItsParentsAndReused) {
  TempDir tmp;
  const fs::path data = tmp.path() / "a" / "b";
  // Neither a nor b exists yet, so the call has to create both parents before the folder. It
  // returns the data folder joined with the identifier.
  auto first = prepare_profile_folder(data, "com.orvalia.desktop");
  ASSERT_TRUE(first.ok()) << first.error().text;
  EXPECT_EQ(first.value(), data / "com.orvalia.desktop");
  EXPECT_TRUE(fs::is_directory(data / "com.orvalia.desktop"));

  // A file written between the two calls must survive the second call, so reusing a folder never
  // clears it.
  std::ofstream(data / "com.orvalia.desktop" / "kept") << "x";
  auto again = prepare_profile_folder(data, "com.orvalia.desktop");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(fs::exists(data / "com.orvalia.desktop" / "kept"));
}

#ifndef _WIN32
// The cookies of the session live in it: other users may not enter, whatever an earlier run left.
TEST(ProfileFolder, IsOpenToItsOwnerOnly) {
  TempDir tmp;
  const fs::path folder = tmp.path() / "com.orvalia.desktop";
  auto made = prepare_profile_folder(tmp.path(), "com.orvalia.desktop");
  ASSERT_TRUE(made.ok()) << made.error().text;
  // owner_all alone is mode 0700: the owner can read, write and search, and group and others get
  // nothing.
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);

  // The folder is loosened to 0755 here so the test shows that a reused folder is tightened again,
  // not only a new one.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  std::ofstream(folder / "cookies.sqlite") << "x";
  auto reused = prepare_profile_folder(tmp.path(), "com.orvalia.desktop");
  ASSERT_TRUE(reused.ok()) << reused.error().text;
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(folder / "cookies.sqlite"));
}
#endif

TEST(ProfileFolder, FailsWhenAFileIsInTheWay) {
  TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  // Here the data folder itself is a plain file, so nothing can be created under it. The error
  // text must still name the folder's identifier.
  auto under_file = prepare_profile_folder(tmp.path() / "file", "com.orvalia.desktop");
  ASSERT_FALSE(under_file.ok());
  EXPECT_NE(under_file.error().text.find("com.orvalia.desktop"), std::string::npos);

  // Here the parent exists, but a plain file already has the folder's own name.
  std::ofstream(tmp.path() / "com.orvalia.desktop") << "x";
  EXPECT_FALSE(prepare_profile_folder(tmp.path(), "com.orvalia.desktop").ok());
}

TEST(ProfileFolder, UnknownDataFolderLeavesTheEngineDefault) {
  // With no data folder the call still succeeds and returns no path, so the engine keeps its own
  // profile location.
  auto none = prepare_profile_folder(std::nullopt, "com.orvalia.desktop");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().has_value());
}

TEST(Configuration, DerivesHostsAndPolicy) {
  // Only the first label is dropped, so a.b.c.d gives b.c.d and not c.d.
  EXPECT_EQ(apex_domain_of("app.example.com"), "example.com");
  EXPECT_EQ(apex_domain_of("a.b.c.d"), "b.c.d");
  EXPECT_EQ(content_security_policy_for("app.example.com", "example.com"),
            "default-src 'self'; img-src 'self' asset: data: https:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self'; connect-src 'self' https://app.example.com https://example.com "
            "wss://app.example.com wss://example.com;");
}

TEST(Configuration, HoldsTheBuildValues) {
  const Config& c = build_config();
  // app_url and apex_domain must both be derived from app_host, so the checks compare derived
  // values rather than fixed host names.
  EXPECT_EQ(c.app_url, "https://" + c.app_host + "/login?desktop=1");
  EXPECT_EQ(c.apex_domain, apex_domain_of(c.app_host));
  ASSERT_EQ(c.windows.size(), 1u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[0].title, "Orvalia");
  EXPECT_EQ(c.windows[0].width, 1280);
  EXPECT_EQ(c.windows[0].height, 800);
  EXPECT_FALSE(c.windows[0].decorations);
  EXPECT_EQ(c.windows[0].user_agent, "OrvaliaDesktop-Kovra");
  // The engine arguments come from the window entry through effective_engine_arguments, not from a
  // field compared directly.
  EXPECT_EQ(effective_engine_arguments(c.windows[0]),
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
  ASSERT_EQ(c.remote_access.size(), 2u);
  // The two remote access entries are for the app host first and the apex domain second, matching
  // the test bridge's setup.
  EXPECT_EQ(c.remote_access[0].domain, c.app_host);
  EXPECT_EQ(c.remote_access[1].domain, c.apex_domain);
  // The endpoint holds its {{target}} and {{current_version}} placeholders percent-encoded, as
  // %7B%7B and %7D%7D.
  EXPECT_EQ(c.updater.endpoints.at(0),
            "https://" + c.update_host + "/desktop/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D");
  EXPECT_EQ(c.updater.public_key.size(), 152u);
  EXPECT_EQ(c.content_security_policy, content_security_policy_for(c.app_host, c.apex_domain));
}

}  // namespace
}  // namespace orvalia
