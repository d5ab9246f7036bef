/*
 * Tests the autostart registry, which presents one desktop entry file in a temporary autostart
 * folder as registry keys, driving it mostly through LaunchAtLogin. The fixture builds the folder,
 * a registry over it and a LaunchAtLogin over the real LinuxSystem. It reads the executable path
 * once so tests can predict the Exec line. Tests check the entry text after each switch, the
 * approval value against the desktop's own Hidden and X-GNOME-Autostart-enabled keys,
 * registry-style query results, concurrent writers, and a real launch through GIO.
 */
#include "autostart_registry.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/launch_at_login.hpp"
#include "fake_platform.hpp"
#include "linux_system.hpp"
#include "temp_folder.hpp"
#include "utf16.hpp"

namespace orvalia::linux_port {
namespace {

namespace fs = std::filesystem;

// Members are initialised in declaration order: m_root, then folder from its path, then registry
// from folder, then launch from system and registry. Reordering the declarations would build a
// member from one not yet constructed.
class AutostartRegistryTest : public ::testing::Test {
 protected:
  AutostartRegistryTest()
      : folder(m_root.path() / "config" / "autostart"),
        registry(folder) {
    std::optional<std::string> path;
    // On failure the expectation fails and executable stays empty, so later Exec checks look for
    // an empty quoted path.
    EXPECT_EQ(system.executable_path(ExecutablePathForm::as_reported, path), 0u);
    executable = path.value_or("");
  }

  // A missing file yields an empty string, so the find checks fail and print the empty text.
  std::string entry() const {
    std::ifstream in(folder / "OrvaliaDesktop.desktop");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // An error fails the test but returns false, the same as "off", so callers only need a bool.
  bool status() {
    auto result = launch.status();
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() && result.value();
  }
  // The ASSERTs here only leave this helper, so the calling test carries on after a failure.
  void set_approval(std::vector<std::uint8_t> bytes) {
    std::unique_ptr<RegistryKey> key;
    ASSERT_EQ(registry.open_key(startup_approved_key_path, RegistryAccess::set_value, key), 0u);
    ASSERT_EQ(key->set_value(u"OrvaliaDesktop", registry_type::binary, bytes), 0u);
  }

 private:
  testing::TempFolder m_root;

 protected:
  fs::path folder;
  LinuxSystem system;
  AutostartRegistry registry;
  LaunchAtLogin launch{system, registry};
  std::string executable;
};

TEST_F(AutostartRegistryTest, SwitchingOnWritesAnEnabledEntryWithTheCommandLine) {
  // The folder does not exist yet, so status reads as off rather than as an error.
  EXPECT_FALSE(status());
  ASSERT_TRUE(launch.set(true).ok());
  const std::string text = entry();
  EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=\"" + executable + "\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Hidden=false\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << text;
  // The approval is written as twelve bytes in hex, two digits per byte, giving 24 characters.
  EXPECT_NE(text.find("X-Orvalia-Startup-Approved=020000000000000000000000\n"), std::string::npos) << text;
  EXPECT_TRUE(status());
}

TEST_F(AutostartRegistryTest, SwitchingOffHidesTheEntryAndKeepsTheApproval) {
  ASSERT_TRUE(launch.set(true).ok());
  ASSERT_TRUE(launch.set(false).ok());
  EXPECT_FALSE(status());
  const std::string text = entry();
  // Switching off keeps the file but drops the Exec line and sets Hidden=true.
  EXPECT_EQ(text.find("Exec="), std::string::npos) << text;
  EXPECT_NE(text.find("Hidden=true\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Orvalia-Startup-Approved=020000000000000000000000\n"), std::string::npos) << text;
  // A hidden entry counts as deleted, so a second switch-off fails with the not-found text.
  EXPECT_EQ(launch.set(false).error_text(), "No such file or directory (os error 2)");

  std::unique_ptr<RegistryKey> key;  // with neither value left the entry goes
  ASSERT_EQ(registry.open_key(startup_approved_key_path, RegistryAccess::set_value, key), 0u);
  ASSERT_EQ(key->delete_value(u"OrvaliaDesktop"), 0u);
  EXPECT_FALSE(fs::exists(folder / "OrvaliaDesktop.desktop"));
}

TEST_F(AutostartRegistryTest, EnabledStateFollowsTheApprovalRule) {
  ASSERT_TRUE(launch.set(true).ok());
  // With this twelve-byte value starting with 3, the entry is rewritten with
  // X-GNOME-Autostart-enabled=false and status reads off.
  set_approval({3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_NE(entry().find("X-GNOME-Autostart-enabled=false\n"), std::string::npos) << entry();
  EXPECT_FALSE(status());
  set_approval({3, 1, 1});  // too short to disapprove
  EXPECT_NE(entry().find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << entry();
  EXPECT_TRUE(status());
}

TEST_F(AutostartRegistryTest, OtherKeysOfTheEntrySurviveWrites) {
  // Writes an entry with keys the registry does not manage, to check that set edits the entry in
  // place instead of replacing it.
  fs::create_directories(folder);
  std::ofstream(folder / "OrvaliaDesktop.desktop") << "[Desktop Entry]\nName=Orvalia\nX-Other=kept\n";
  ASSERT_TRUE(launch.set(true).ok());
  ASSERT_TRUE(launch.set(false).ok());
  EXPECT_NE(entry().find("Name=Orvalia\n"), std::string::npos) << entry();
  EXPECT_NE(entry().find("X-Other=kept\n"), std::string::npos) << entry();
}

TEST_F(AutostartRegistryTest, QueriesAnswerLikeTheRegistry) {
  std::unique_ptr<RegistryKey> key;
  // A key path the registry does not serve answers 2, the not-found code.
  EXPECT_EQ(registry.open_key(u"SOFTWARE\\Other", RegistryAccess::read, key), 2u);
  ASSERT_EQ(registry.open_key(run_key_path, RegistryAccess::read, key), 0u);  // the folder need not exist
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> small(4);
  // Before any write the value is absent and the query answers 2.
  EXPECT_EQ(key->query_value(u"OrvaliaDesktop", type, small, size), 2u);

  ASSERT_TRUE(launch.set(true).ok());
  // The 4-byte buffer is too small, so the query answers more_data and sets size to the bytes
  // needed.
  EXPECT_EQ(key->query_value(u"OrvaliaDesktop", type, small, size), error_code::more_data);
  // Example: for "/usr/bin/x" (10 chars) the value is "\"/usr/bin/x\" " (13 units) plus NUL, so 14
  // UTF-16 units, 28 bytes, which equals (10 + 4) * 2.
  const std::uint32_t needed = static_cast<std::uint32_t>((executable.size() + 4) * 2);  // quotes, space, NUL
  EXPECT_EQ(size, needed);
  std::vector<std::uint8_t> enough(size);
  EXPECT_EQ(key->query_value(u"OrvaliaDesktop", type, enough, size), 0u);
  EXPECT_EQ(type, registry_type::string);
  EXPECT_EQ(enough[0], '"');
  // The run value accepts only the string type; a dword is refused with 22.
  EXPECT_EQ(key->set_value(u"OrvaliaDesktop", registry_type::dword, std::vector<std::uint8_t>(4)), 22u);  // EINVAL
  // A value name containing a path is refused with the same code instead of naming a file outside
  // the folder.
  EXPECT_EQ(key->set_value(u"../escape", registry_type::string, std::vector<std::uint8_t>{'x', 0, 0, 0}), 22u);
}

// The desktop's own switches: Hidden=true (the entry is as good as deleted) and
// X-GNOME-Autostart-enabled (the desktop's settings switched it off or on).
TEST_F(AutostartRegistryTest, StatusFollowsTheDesktopsOwnSwitches) {
  // Edits the file directly with GKeyFile, outside the registry, keeping comments; the ASSERTs
  // only leave the lambda.
  const auto edit = [this](const char* key, bool value) {
    GKeyFile* file = g_key_file_new();
    const std::string path = (folder / "OrvaliaDesktop.desktop").string();
    ASSERT_TRUE(g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr));
    g_key_file_set_boolean(file, "Desktop Entry", key, value);
    ASSERT_TRUE(g_key_file_save_to_file(file, path.c_str(), nullptr));
    g_key_file_unref(file);
  };
  ASSERT_TRUE(launch.set(true).ok());
  edit("Hidden", true);
  EXPECT_FALSE(status());
  // Setting Hidden outside the registry has the same effect as the registry hiding the entry.
  EXPECT_EQ(launch.set(false).error_text(), "No such file or directory (os error 2)");  // as if deleted

  ASSERT_TRUE(launch.set(true).ok());  // on again: shown and enabled
  EXPECT_NE(entry().find("Hidden=false\n"), std::string::npos) << entry();
  edit("X-GNOME-Autostart-enabled", false);
  EXPECT_FALSE(status());
  std::unique_ptr<RegistryKey> key;  // read as Windows keeps an entry switched off in its settings
  ASSERT_EQ(registry.open_key(startup_approved_key_path, RegistryAccess::read, key), 0u);
  // size goes in as the buffer's capacity and comes back as the value's length.
  std::vector<std::uint8_t> data(64);
  std::uint32_t type = 0, size = static_cast<std::uint32_t>(data.size());
  ASSERT_EQ(key->query_value(u"OrvaliaDesktop", type, data, size), 0u);
  // The desktop's enabled=false reads back as a twelve-byte approval value whose first byte is 3,
  // which startup_approval_approves rejects.
  ASSERT_EQ(size, 12u);
  EXPECT_EQ(data[0], 3);
  EXPECT_FALSE(startup_approval_approves(std::span<const std::uint8_t>(data.data(), size)));

  ASSERT_TRUE(launch.set(true).ok());
  EXPECT_TRUE(status());
  EXPECT_NE(entry().find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << entry();

  // The stored approval now disapproves, but the desktop key edited afterwards turns status back
  // on, so status reads the entry's key rather than only the approval bytes.
  set_approval({3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_FALSE(status());
  edit("X-GNOME-Autostart-enabled", true);  // switched on again in the desktop's settings
  EXPECT_TRUE(status());
}

// Two instances write the entry at once: each write lands whole, and no temporary file is left.
TEST_F(AutostartRegistryTest, ConcurrentWritersDoNotShareATemporaryFile) {
  // Each thread uses its own registry over the same folder; failures is atomic because both
  // threads increment it.
  constexpr int writes = 100;
  std::atomic<int> failures = 0;
  auto writer = [&] {
    AutostartRegistry own(folder);
    LaunchAtLogin other{system, own};
    for (int i = 0; i < writes; ++i) {
      if (!other.set(true).ok()) ++failures;
    }
  };
  std::thread first(writer), second(writer);
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(status());
  std::vector<std::string> files;
  // Any temporary file left by either writer would show up beside the entry and fail the
  // comparison.
  for (const auto& file : fs::directory_iterator(folder)) files.push_back(file.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"OrvaliaDesktop.desktop"});
}

// A program in a folder whose name holds what the desktop-entry rules quote starts from the entry
// as the desktop starts it, and the command line reads back as it was written.
TEST(AutostartLaunch, ProgramPathsWithSpecialCharactersStart) {
  // The root is named by process id so concurrent test processes do not share it; this test needs
  // a FakeSystem, so it does not use the fixture.
  const fs::path root = fs::temp_directory_path() / ("orvalia-autostart-launch-" + std::to_string(getpid()));
  const fs::path folder = root / "autostart";
  // Each folder name holds a space, percent, quote, backslash, dollar, backtick or apostrophe,
  // characters that Exec quoting or the shell treats specially.
  for (const char* name : {"with space", "50%u", "quote\"d", "back\\slash", "dollar$HOME", "tick`id`", "it's"}) {
    SCOPED_TRACE(name);
    const fs::path program = root / name / "orvalia-desktop";
    fs::create_directories(program.parent_path());
    // The script creates "$0.ran", proving it was started under its own path.
    std::ofstream(program) << "#!/bin/sh\n: > \"$0.ran\"\n";
    // Replaces the permissions with owner read, write and execute so the script can run.
    fs::permissions(program, fs::perms::owner_all);

    testing::FakeSystem system;
    system.executable = program.string();
    AutostartRegistry registry(folder);
    LaunchAtLogin launch(system, registry);
    ASSERT_TRUE(launch.set(true).ok());
    auto status = launch.status();
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status.value());

    std::unique_ptr<RegistryKey> key;
    ASSERT_EQ(registry.open_key(run_key_path, RegistryAccess::read, key), 0u);
    std::vector<std::uint8_t> data(4096);
    std::uint32_t type = 0, size = static_cast<std::uint32_t>(data.size());
    ASSERT_EQ(key->query_value(u"OrvaliaDesktop", type, data, size), 0u);
    // The run value is the quoted path followed by one space, as UTF-16LE with a NUL terminator.
    const std::u16string expected = u"\"" + utf8_to_utf16(program.string()).value() + u"\" ";
    data.resize(size);
    EXPECT_EQ(data, utf16le_bytes(expected, Terminator::nul));

    // GIO parses the entry as a desktop would; nullptr means the entry was rejected.
    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename((folder / "OrvaliaDesktop.desktop").c_str());
    ASSERT_NE(app, nullptr) << "not a valid desktop entry: " << std::ifstream(folder / "OrvaliaDesktop.desktop").rdbuf();
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(app), nullptr, nullptr, &error)) << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(app);
    const fs::path ran = program.string() + ".ran";
    // The launch is asynchronous, so this polls for the marker up to 200 times at 50 ms, 10
    // seconds in all.
    for (int i = 0; i < 200 && !fs::exists(ran); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(ran)) << "the program did not start";
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace orvalia::linux_port
