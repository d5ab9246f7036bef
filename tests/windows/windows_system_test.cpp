// The Windows port's system services against the system's own functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "application.hpp"
#include "program_starter.hpp"
#include "system_error.hpp"
#include "utf16.hpp"
#include "windows_system.hpp"
#include "windows_test_support.hpp"

namespace orvalia::windows_port {
namespace {

using testing::utf8_of;

// Two 64-byte draws match only with chance 2^-512, so a match means the bytes are not random. An
// empty buffer must also succeed.
TEST(WindowsSystem, RandomBytesDifferFromCallToCall) {
  WindowsSystem system;
  std::vector<std::uint8_t> first(64), second(64);
  ASSERT_TRUE(system.fill_random(first).ok());
  ASSERT_TRUE(system.fill_random(second).ok());
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::all_of(first.begin(), first.end(), [](std::uint8_t b) { return b == 0; }));
  std::vector<std::uint8_t> none;
  EXPECT_TRUE(system.fill_random(none).ok());
}

TEST(WindowsSystem, ErrorTextsHaveTheSystemsMessageWithoutItsLineBreak) {
  WindowsSystem system;
  for (const SystemErrorCode code : {SystemErrorCode{ERROR_FILE_NOT_FOUND}, SystemErrorCode{ERROR_ACCESS_DENIED},
                                     SystemErrorCode{ERROR_NOT_FOUND}}) {
    // Each message must be non-empty and on one line. system_error_text appends " (os error N)"
    // with N written in decimal.
    const std::string message = system.error_message(code);
    EXPECT_FALSE(message.empty()) << code;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << code << ": " << message;
    EXPECT_EQ(system_error_text(system, code), message + " (os error " + std::to_string(code) + ")");
  }
  // Distinct codes must give distinct texts, which rules out a fixed fallback message.
  EXPECT_NE(system.error_message(ERROR_FILE_NOT_FOUND), system.error_message(ERROR_ACCESS_DENIED));
}

TEST(WindowsSystem, TheModulePathNamesThisProgramInBothForms) {
  WindowsSystem system;
  // Both forms must name an existing absolute file with this test program's name.
  for (const ExecutablePathForm form : {ExecutablePathForm::as_reported, ExecutablePathForm::canonical}) {
    std::optional<std::string> path;
    ASSERT_EQ(system.executable_path(form, path), error_code::success);
    ASSERT_TRUE(path);
    const std::filesystem::path file = path_from_utf8(*path);
    EXPECT_TRUE(file.is_absolute()) << *path;
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << *path;
    EXPECT_EQ(file.filename(), L"orvalia_windows_port_tests.exe");
  }
}

// A second process, started from a folder with spaces and letters outside ASCII, reports its own
// path and its arguments through the port.
TEST(WindowsSystem, AProgramInANonAsciiFolderReportsItsPathAndArguments) {
  testing::ScratchFolder scratch;
  const std::filesystem::path program =
      testing::copy_of_helper(scratch.path() / L"\u00d1and\u00fa \U0001F511" / L"h\u00e9lper.exe");
  WindowsProgramStarter starter;
  int exit_code = -1;
  std::string output;
  // The arguments include a hyphen, a lone digit, UTF-8 "été" and an empty string. All five must
  // come back exactly, so quoting must keep the empty one.
  const std::vector<std::string> arguments = {"record", "-", "0", "\xC3\xA9t\xC3\xA9", ""};
  ASSERT_EQ(starter.run_and_wait(utf8_of(program), arguments, exit_code, output), error_code::success);
  // Parses with exceptions off. Output that is not JSON gives a discarded value, which is reported
  // together with the raw output.
  const auto report = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << output;
  EXPECT_EQ(report["arguments"].get<std::vector<std::string>>(), arguments);
  EXPECT_EQ(report["executable"], utf8_of(program));
  ASSERT_TRUE(report["canonical"].is_string()) << report.dump();
  // Compares the files by identity rather than by text, because the canonical path may be spelled
  // differently from the path the program was started from.
  EXPECT_TRUE(std::filesystem::equivalent(path_from_utf8(report["canonical"].get<std::string>()), program));
}

// A file name may hold a lone surrogate, which no UTF-8 text can name: the path is then reported as
// not Unicode rather than guessed at.
TEST(WindowsSystem, AModulePathThatIsNotUnicodeIsReportedAsSuch) {
  testing::ScratchFolder scratch;
  // wchar_t 0xD800 is a high surrogate with no low surrogate after it.
  const std::filesystem::path program = scratch.path() / (std::wstring(L"lone") + wchar_t(0xD800) + L".exe");
  // Some file systems refuse such a name. The test is skipped then rather than failed.
  if (!CopyFileW(testing::helper_program().c_str(), program.c_str(), FALSE)) {
    GTEST_SKIP() << "this file system takes no lone surrogate in a name (error " << GetLastError() << ")";
  }
  // run_with_output takes the wide path directly, because WindowsProgramStarter takes UTF-8 text,
  // which cannot name this file.
  const auto run = testing::run_with_output(program, L"record - 0");
  ASSERT_TRUE(run) << "the copy did not run";
  const std::string& output = run->output;
  const auto report = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << output;
  EXPECT_TRUE(report["executable"].is_null()) << report.dump();
}

TEST(WindowsSystem, TheTemporaryFolderTakesNonAsciiNames) {
  const std::filesystem::path folder = WindowsSystem().temp_directory();
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << utf8_of(folder);
  // The process id keeps concurrent runs from writing the same file.
  const std::filesystem::path file = folder / (L"orvalia-\u00f1-" + std::to_wstring(GetCurrentProcessId()) + L".txt");
  std::ofstream(file) << "x";
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  std::filesystem::remove(file);
}

TEST(WindowsSystem, EnvironmentVariablesInUtf8) {
  WindowsSystem system;
  const std::string name = "ORVALIA_TEST_Zo\xC3\xAB";
  const std::wstring wide_name = L"ORVALIA_TEST_Zo\u00eb";
  // The value contains a surrogate pair, which must come back as one four-byte UTF-8 sequence.
  ASSERT_TRUE(SetEnvironmentVariableW(wide_name.c_str(), L"v\u00e4lue \U0001F511"));
  EXPECT_EQ(system.environment_variable(name), "v\xC3\xA4lue \xF0\x9F\x94\x91");
  // A 700-character value checks that long values come back whole.
  ASSERT_TRUE(SetEnvironmentVariableW(wide_name.c_str(), std::wstring(700, L'x').c_str()));
  EXPECT_EQ(system.environment_variable(name), std::string(700, 'x'));
  // An empty value counts as set, so it must read as "" rather than nothing.
  ASSERT_TRUE(SetEnvironmentVariableW(wide_name.c_str(), L""));
  EXPECT_EQ(system.environment_variable(name), "");
  // A removed variable must read as nullopt, which keeps unset apart from empty.
  ASSERT_TRUE(SetEnvironmentVariableW(wide_name.c_str(), nullptr));
  EXPECT_EQ(system.environment_variable(name), std::nullopt);
}

// The test prefix's user has a name outside ASCII (scripts/windows-test.sh), so the profile
// folder's path is one too.
TEST(WindowsSystem, TheProfileFolderIsMadeInTheUsersLocalAppData) {
  WindowsSystem system;
  const std::optional<std::filesystem::path> local = system.local_app_data();
  ASSERT_TRUE(local);
  const std::string text = path_to_utf8(*local).value_or("");
  // Fails unless some byte is 0x80 or above, that is, unless the UTF-8 path holds a non-ASCII
  // character.
  EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      << text << ": run in a prefix whose user name is not ASCII, as scripts/windows-test.sh makes";
  // local_app_data must agree with the LOCALAPPDATA variable as read through the port.
  EXPECT_EQ(text, system.environment_variable("LOCALAPPDATA"));
  // The process id makes the folder unique to this run, and the last lines remove it again.
  const std::string identifier = "com.orvalia.desktop.test-" + std::to_string(GetCurrentProcessId());
  const auto folder = prepare_profile_folder(local, identifier);
  ASSERT_TRUE(folder.ok()) << folder.error().text;
  ASSERT_TRUE(folder.value());
  EXPECT_TRUE(std::filesystem::is_directory(*folder.value()));
  EXPECT_EQ(*folder.value(), *local / identifier);
  std::filesystem::remove(*folder.value());
}

}  // namespace
}  // namespace orvalia::windows_port
