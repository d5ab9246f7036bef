// Launch at login through the real registry of the current user. The value names are fixed, so
// these tests run one at a time (CTest's resource lock) and each leaves both keys as it found them.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>

#include "commands/launch_at_login.hpp"
#include "system_error.hpp"
#include "user_registry.hpp"
#include "windows_system.hpp"
#include "windows_test_support.hpp"

namespace orvalia::windows_port {
namespace {

// Both keys live under HKEY_CURRENT_USER; app_name is the value name used in each of them.
constexpr wchar_t run_key[] = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";
constexpr wchar_t approved_key[] = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr wchar_t app_name[] = L"OrvaliaDesktop";

// The system's services, with the executable's path chosen by the test.
class SystemAt final : public System {
 public:
  // Every override forwards to a real WindowsSystem except executable_path, so the Run value
  // LaunchAtLogin writes is built from the path the test chose.
  explicit SystemAt(std::string path) : m_path(std::move(path)) {}
  Status fill_random(std::span<std::uint8_t> out) override { return m_system.fill_random(out); }
  std::optional<std::filesystem::path> local_app_data() const override { return m_system.local_app_data(); }
  [[noreturn]] void exit_process(int status) override { m_system.exit_process(status); }
  // The requested form is ignored: both forms give the same path and always succeed.
  SystemErrorCode executable_path(ExecutablePathForm, std::optional<std::string>& path) const override {
    path = m_path;
    return error_code::success;
  }
  std::string error_message(SystemErrorCode code) const override { return m_system.error_message(code); }
  std::filesystem::path temp_directory() const override { return m_system.temp_directory(); }
  std::optional<std::string> environment_variable(const std::string& name) const override {
    return m_system.environment_variable(name);
  }
  std::vector<std::string> command_line_arguments() const override { return m_system.command_line_arguments(); }
  UpdateTarget update_target() const override { return m_system.update_target(); }

 private:
  WindowsSystem m_system;
  std::string m_path;
};

struct Value {
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Reads app_name in two calls: the first, with no buffer, only asks for the size; the second fills
// it, and the vector is trimmed to the size it reports. RRF_NOEXPAND keeps an expandable string as
// stored, and nullopt means the key or the value is missing.
std::optional<Value> read_value(const wchar_t* key_path) {
  Value value;
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key_path, app_name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.data.resize(size);
  if (RegGetValueW(HKEY_CURRENT_USER, key_path, app_name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.data.data(),
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.data.resize(size);
  return value;
}

// Creates the key if it is absent, so a test can plant an approval key a fresh profile would not
// have; the ASSERT returns from this function only, not from the test.
void write_value(const wchar_t* key_path, DWORD type, std::vector<BYTE> data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, app_name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  RegCloseKey(key);
}

bool key_exists(const wchar_t* key_path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The string's UTF-16 bytes plus its terminating NUL, as REG_SZ stores them: L"ab" gives 6 bytes.
std::vector<BYTE> utf16le_with_nul(const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

// The twelve bytes set(true) is expected to write as the approval, and which status treats as
// approving.
const std::vector<BYTE> approving = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class LaunchAtLoginRegistry : public ::testing::Test {
 protected:
  // Whether the approval key existed is recorded before any test runs, so TearDown removes the key
  // only when a test created it.
  void SetUp() override {
    m_approved_key_existed = key_exists(approved_key);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, app_name);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, approved_key, app_name);
  }
  void TearDown() override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, app_name);
    if (m_approved_key_existed) {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, approved_key, app_name);
    } else {
      // RegDeleteKeyW removes the key only; it was absent before the test, so it holds nothing
      // else of the user's.
      RegDeleteKeyW(HKEY_CURRENT_USER, approved_key);
    }
  }

  // A failing status is reported as a test failure and counted as off, so the callers can compare
  // plain booleans.
  bool status() {
    const Result<bool> answer = launch.status();
    EXPECT_TRUE(answer.ok()) << answer.error().text;
    return answer.ok() && answer.value();
  }

  // The path has a space, so the Run value must quote it.
  const std::string path = R"(C:\Program Files\Orvalia\orvalia-desktop.exe)";
  // Declared in this order so that system and registry are built before launch, which is given
  // both.
  SystemAt system{path};
  UserRegistry registry;
  LaunchAtLogin launch{system, registry};

 private:
  bool m_approved_key_existed = false;
};

TEST_F(LaunchAtLoginRegistry, OnThenOffWithoutTheApprovalKeyOfAFreshProfile) {
  ASSERT_FALSE(key_exists(approved_key)) << "a fresh profile has no StartupApproved key";
  ASSERT_TRUE(launch.set(true).ok());
  EXPECT_TRUE(status());
  const auto run = read_value(run_key);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->type, DWORD{REG_SZ});
  // The expected value is the quoted path followed by one space.
  EXPECT_EQ(run->data, utf16le_with_nul(LR"("C:\Program Files\Orvalia\orvalia-desktop.exe" )"));
  EXPECT_FALSE(key_exists(approved_key)) << "switching on never creates the approval key";

  ASSERT_TRUE(launch.set(false).ok());
  EXPECT_FALSE(status());
  EXPECT_FALSE(read_value(run_key));
}

// Switching off with no Run value is an error, and its text is the system's message for
// ERROR_FILE_NOT_FOUND, ending with the OS error number.
TEST_F(LaunchAtLoginRegistry, OffWithoutARunValueFailsWithTheSystemsText) {
  const Status off = launch.set(false);
  ASSERT_FALSE(off.ok());
  EXPECT_EQ(off.error_text(), system_error_text(system, ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(off.error_text().ends_with(" (os error 2)"));
}

// A planted approval value with other bytes and a Run value naming another program read as off;
// set(true) replaces the approval with the approving bytes, and set(false) deletes only the Run
// value, leaving the approval as it was.
TEST_F(LaunchAtLoginRegistry, OnApprovesWhereTheApprovalKeyExistsAndOffLeavesTheApproval) {
  write_value(approved_key, REG_BINARY, {3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01});
  write_value(run_key, REG_SZ, utf16le_with_nul(L"\"C:\\elsewhere\\other.exe\" "));
  EXPECT_FALSE(status()) << "disapproving bytes";

  ASSERT_TRUE(launch.set(true).ok());
  EXPECT_TRUE(status());
  ASSERT_TRUE(read_value(approved_key));
  EXPECT_EQ(read_value(approved_key)->type, DWORD{REG_BINARY});
  EXPECT_EQ(read_value(approved_key)->data, approving);

  ASSERT_TRUE(launch.set(false).ok());
  EXPECT_FALSE(status());
  EXPECT_EQ(read_value(approved_key)->data, approving);
}

TEST_F(LaunchAtLoginRegistry, StatusFollowsTheRunValuesTypeAndTheApprovalRule) {
  const std::vector<BYTE> line = utf16le_with_nul(L"\"C:\\a.exe\" ");
  const std::vector<BYTE> dword = {1, 0, 0, 0};
  const struct {
    const char* name;
    DWORD run_type;
    std::vector<BYTE> run_data;
    std::optional<std::pair<DWORD, std::vector<BYTE>>> approval;
    bool expected;
  } cases[] = {
      {"string, no approval value", REG_SZ, line, std::nullopt, true},
      {"expandable string", REG_EXPAND_SZ, line, std::nullopt, true},
      {"multi-string", REG_MULTI_SZ, line, std::nullopt, true},
      {"DWORD run value", REG_DWORD, dword, std::nullopt, false},
      {"approving bytes", REG_SZ, line, std::pair{DWORD{REG_BINARY}, approving}, true},
      {"disapproving bytes", REG_SZ, line,
       std::pair{DWORD{REG_BINARY}, std::vector<BYTE>{3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}}, false},
      {"only the last 8 bytes count", REG_SZ, line,
       std::pair{DWORD{REG_BINARY}, std::vector<BYTE>{9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}}, true},
      {"approval shorter than 8 bytes", REG_SZ, line, std::pair{DWORD{REG_BINARY}, std::vector<BYTE>{3, 1}}, true},
      {"DWORD approval value", REG_SZ, line, std::pair{DWORD{REG_DWORD}, dword}, true},
  };
  // Each case overwrites the Run value, and the approval value is deleted when the case has none,
  // so nothing from the previous case carries over.
  for (const auto& c : cases) {
    write_value(run_key, c.run_type, c.run_data);
    if (c.approval) {
      write_value(approved_key, c.approval->first, c.approval->second);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, approved_key, app_name);
    }
    EXPECT_EQ(status(), c.expected) << c.name;
  }
}

// The real executable's path, through GetModuleFileNameW, in a folder with spaces and letters
// outside ASCII: the helper switches launch at login on for itself.
TEST_F(LaunchAtLoginRegistry, TheRunValueQuotesAPathWithSpacesAndNonAsciiLetters) {
  // The helper is copied to a folder whose name has a space and non-ASCII letters, so its real
  // executable path exercises both when it runs autostart.
  testing::ScratchFolder scratch;
  const std::filesystem::path program =
      testing::copy_of_helper(scratch.path() / L"Zo\u00eb \u4e2d\u6587" / L"orvalia desktop.exe");
  const auto helper = testing::run_with_output(program, L"autostart");
  ASSERT_TRUE(helper) << "the copy did not run";
  EXPECT_EQ(helper->output, "on");
  EXPECT_EQ(helper->exit_code, 0u);

  const auto run = read_value(run_key);
  ASSERT_TRUE(run);
  // The Run value must hold the copy's full native path, quoted, with the trailing space.
  EXPECT_EQ(run->data, utf16le_with_nul(L"\"" + program.native() + L"\" "));
}

}  // namespace
}  // namespace orvalia::windows_port
