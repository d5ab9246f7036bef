#include "autostart_registry.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/launch_at_login.hpp"
#include "linux_system.hpp"

namespace orvalia::linux_port {
namespace {

namespace fs = std::filesystem;

class AutostartRegistryTest : public ::testing::Test {
 protected:
  AutostartRegistryTest()
      : m_root(fs::temp_directory_path() / ("orvalia-autostart-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))),
        folder(m_root / "config" / "autostart"),
        registry(folder) {
    std::optional<std::string> path;
    EXPECT_EQ(system.executable_path(ExecutablePathForm::as_reported, path), 0u);
    executable = path.value_or("");
  }
  ~AutostartRegistryTest() override { fs::remove_all(m_root); }

  std::string entry() const {
    std::ifstream in(folder / "OrvaliaDesktop.desktop");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool status() {
    auto result = launch.status();
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() && result.value();
  }
  void set_approval(std::vector<std::uint8_t> bytes) {
    std::unique_ptr<RegistryKey> key;
    ASSERT_EQ(registry.open_key(startup_approved_key_path, RegistryAccess::set_value, key), 0u);
    ASSERT_EQ(key->set_value(u"OrvaliaDesktop", registry_type::binary, bytes), 0u);
  }

 private:
  fs::path m_root;

 protected:
  fs::path folder;
  LinuxSystem system;
  AutostartRegistry registry;
  LaunchAtLogin launch{system, registry};
  std::string executable;
};

TEST_F(AutostartRegistryTest, SwitchingOnWritesAnEnabledEntryWithTheCommandLine) {
  EXPECT_FALSE(status());
  ASSERT_TRUE(launch.set(true).ok());
  const std::string text = entry();
  EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=\"" + executable + "\" \n"), std::string::npos) << text;
  EXPECT_NE(text.find("Hidden=false\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Orvalia-Startup-Approved=020000000000000000000000\n"), std::string::npos) << text;
  EXPECT_TRUE(status());
}

TEST_F(AutostartRegistryTest, SwitchingOffHidesTheEntryAndKeepsTheApproval) {
  ASSERT_TRUE(launch.set(true).ok());
  ASSERT_TRUE(launch.set(false).ok());
  EXPECT_FALSE(status());
  const std::string text = entry();
  EXPECT_EQ(text.find("Exec="), std::string::npos) << text;
  EXPECT_NE(text.find("Hidden=true\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Orvalia-Startup-Approved=020000000000000000000000\n"), std::string::npos) << text;
  EXPECT_EQ(launch.set(false).error_text(), "No such file or directory (os error 2)");

  std::unique_ptr<RegistryKey> key;  // with neither value left the entry goes
  ASSERT_EQ(registry.open_key(startup_approved_key_path, RegistryAccess::set_value, key), 0u);
  ASSERT_EQ(key->delete_value(u"OrvaliaDesktop"), 0u);
  EXPECT_FALSE(fs::exists(folder / "OrvaliaDesktop.desktop"));
}

TEST_F(AutostartRegistryTest, EnabledStateFollowsTheApprovalRule) {
  ASSERT_TRUE(launch.set(true).ok());
  set_approval({3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_NE(entry().find("X-GNOME-Autostart-enabled=false\n"), std::string::npos) << entry();
  EXPECT_FALSE(status());
  set_approval({3, 1, 1});  // too short to disapprove
  EXPECT_NE(entry().find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << entry();
  EXPECT_TRUE(status());
}

TEST_F(AutostartRegistryTest, OtherKeysOfTheEntrySurviveWrites) {
  fs::create_directories(folder);
  std::ofstream(folder / "OrvaliaDesktop.desktop") << "[Desktop Entry]\nName=Orvalia\nX-Other=kept\n";
  ASSERT_TRUE(launch.set(true).ok());
  ASSERT_TRUE(launch.set(false).ok());
  EXPECT_NE(entry().find("Name=Orvalia\n"), std::string::npos) << entry();
  EXPECT_NE(entry().find("X-Other=kept\n"), std::string::npos) << entry();
}

TEST_F(AutostartRegistryTest, QueriesAnswerLikeTheRegistry) {
  std::unique_ptr<RegistryKey> key;
  EXPECT_EQ(registry.open_key(u"SOFTWARE\\Other", RegistryAccess::read, key), 2u);
  ASSERT_EQ(registry.open_key(run_key_path, RegistryAccess::read, key), 0u);  // the folder need not exist
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> small(4);
  EXPECT_EQ(key->query_value(u"OrvaliaDesktop", type, small, size), 2u);

  ASSERT_TRUE(launch.set(true).ok());
  EXPECT_EQ(key->query_value(u"OrvaliaDesktop", type, small, size), error_code::more_data);
  const std::uint32_t needed = static_cast<std::uint32_t>((executable.size() + 4) * 2);  // quotes, space, NUL
  EXPECT_EQ(size, needed);
  std::vector<std::uint8_t> enough(size);
  EXPECT_EQ(key->query_value(u"OrvaliaDesktop", type, enough, size), 0u);
  EXPECT_EQ(type, registry_type::string);
  EXPECT_EQ(enough[0], '"');
  EXPECT_EQ(key->set_value(u"OrvaliaDesktop", registry_type::dword, std::vector<std::uint8_t>(4)), 22u);  // EINVAL
  EXPECT_EQ(key->set_value(u"../escape", registry_type::string, std::vector<std::uint8_t>{'x', 0, 0, 0}), 22u);
}

}  // namespace
}  // namespace orvalia::linux_port
