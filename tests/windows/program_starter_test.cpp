// Starting programs through the system: the helper program records what it received.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "program_starter.hpp"
#include "system_error.hpp"
#include "windows_system.hpp"
#include "windows_test_support.hpp"

namespace orvalia::windows_port {
namespace {

using namespace std::chrono_literals;
using testing::helper_program;
using testing::utf8_of;

// Arguments that quoting has to carry through unchanged.
const std::vector<std::string> awkward_arguments = {
    "plain",
    "two words",
    "",
    R"(say "hi")",
    R"(ends with a backslash\)",
    R"(C:\folder with space\)",
    R"(\\server\share\"quoted\\")",
    "tab\there",
    "\"",
    "Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x94\x91",
};

// The helper gets "record", "-" and "7" ahead of the awkward arguments, and the test expects exit
// code 7 and a JSON report in the captured output. The report's "arguments" must equal the whole
// list, the three leading words included, so every quoting case has to survive the trip in both
// directions.
TEST(WindowsProgramStarter, RunsAProgramWithEachArgumentIntactAndReadsItsExitCodeAndOutput) {
  std::vector<std::string> arguments = {"record", "-", "7"};
  arguments.insert(arguments.end(), awkward_arguments.begin(), awkward_arguments.end());
  WindowsProgramStarter starter;
  int exit_code = -1;
  std::string output;
  ASSERT_EQ(starter.run_and_wait(utf8_of(helper_program()), arguments, exit_code, output), error_code::success);
  EXPECT_EQ(exit_code, 7);
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing, so the next
  // assertion can print the raw output that failed to parse.
  const auto report = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << output;
  EXPECT_EQ(report["arguments"].get<std::vector<std::string>>(), arguments);
}

TEST(WindowsProgramStarter, ShellOpenHandsTheParametersOnAsTheyAre) {
  testing::ScratchFolder scratch;
  // A non-ASCII file name checks that the path survives conversion to UTF-8 and back through the
  // started program.
  const std::filesystem::path out = scratch.path() / L"r\u00e9cord.json";
  const std::string parameters = "record \"" + utf8_of(out) + "\" 0 plain \"two words\" \"\" tail\\";
  WindowsProgramStarter starter;
  ASSERT_EQ(starter.shell_open(utf8_of(helper_program()), parameters), error_code::success);
  // shell_open does not wait for the program, so the report file is polled for up to 30 seconds.
  const auto report = testing::wait_for_json_file(out, 30s);
  ASSERT_TRUE(report) << "the started program wrote nothing";
  EXPECT_EQ((*report)["arguments"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"record", utf8_of(out), "0", "plain", "two words", "", "tail\\"}));
}

TEST(WindowsProgramStarter, StartsAProgramWithoutWaitingEachArgumentIntact) {
  testing::ScratchFolder scratch;
  const std::filesystem::path out = scratch.path() / L"d\u00e9tached.json";
  std::vector<std::string> arguments = {"record", utf8_of(out), "0"};
  arguments.insert(arguments.end(), awkward_arguments.begin(), awkward_arguments.end());
  // One URL carrying a space, a double quote, an apostrophe, a semicolon, an ampersand and a pipe
  // must still arrive as a single argument.
  arguments.push_back("https://app.orvalia.test/a b\"c';d&e|f");
  WindowsProgramStarter starter;
  const Status started = starter.start_detached(utf8_of(helper_program()), arguments);
  ASSERT_TRUE(started) << started.error_text();
  const auto report = testing::wait_for_json_file(out, 30s);
  ASSERT_TRUE(report) << "the started program wrote nothing";
  EXPECT_EQ((*report)["arguments"].get<std::vector<std::string>>(), arguments);
}

// One missing file goes through all three ways of starting a program. shell_open and run_and_wait
// return the system's code directly; start_detached returns a Status whose text is
// system_error_text of that code.
TEST(WindowsProgramStarter, AMissingProgramGivesTheSystemsError) {
  testing::ScratchFolder scratch;
  const std::string missing = utf8_of(scratch.path() / L"n\u00f6where.exe");
  WindowsProgramStarter starter;
  WindowsSystem system;
  const SystemErrorCode opened = starter.shell_open(missing, "");
  EXPECT_EQ(opened, SystemErrorCode{ERROR_FILE_NOT_FOUND});
  // system_error_text is the system's own message followed by " (os error N)", with N the decimal
  // code, 2 here.
  EXPECT_EQ(system_error_text(system, opened), system.error_message(ERROR_FILE_NOT_FOUND) + " (os error 2)");

  int exit_code = -1;
  std::string output;
  EXPECT_EQ(starter.run_and_wait(missing, {"x"}, exit_code, output), SystemErrorCode{ERROR_FILE_NOT_FOUND});
  // A start that fails leaves exit_code untouched.
  EXPECT_EQ(exit_code, -1);

  const Status detached = starter.start_detached(missing, {"x"});
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error_text(), system_error_text(system, ERROR_FILE_NOT_FOUND));
}

TEST(WindowsProgramStarter, MovesAFileOverAnotherOfTheDestinationsName) {
  testing::ScratchFolder scratch;
  const std::filesystem::path from = scratch.path() / L"Zo\u00eb.msi";
  const std::filesystem::path to = scratch.path() / L"App.msi";
  std::ofstream(from, std::ios::binary) << "new";
  std::ofstream(to, std::ios::binary) << "old package";
  WindowsProgramStarter starter;
  // The destination already exists, so the move has to replace it; the check after it reads back
  // the source's "new".
  ASSERT_EQ(starter.move_file(from, to), error_code::success);
  EXPECT_FALSE(std::filesystem::exists(from));
  std::ifstream in(to, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");

  // The source is gone after the first move, so moving it a second time reports the missing file.
  EXPECT_EQ(starter.move_file(from, to), SystemErrorCode{ERROR_FILE_NOT_FOUND});
}

}  // namespace
}  // namespace orvalia::windows_port
