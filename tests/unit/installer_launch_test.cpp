// The installer's command lines and the launch paths, against a recording program starter.
#include <gtest/gtest.h>

#include "fake_platform.hpp"
#include "recording_programs.hpp"
#include "update/installer_launch.hpp"

namespace orvalia {
namespace {

namespace fs = std::filesystem;
using testing::FakeSystem;
using testing::RecordingProgramStarter;
using ProgramRun = RecordingProgramStarter::Run;

// Each pair is an argument and the form launch_app_argument must give it. An argument with no
// space or quote passes unchanged. An argument with a space or a quote, or an empty one, is
// wrapped in doubled quotes, and each quote inside it becomes four quotes. When the argument
// starts with a dash and has an '=', the part up to the first '=' stays outside the wrapping.
// Trace "-x=a=b c": "-x=" is kept and "a=b c" becomes ""a=b c"". "x=1 2" has no dash, so it is
// wrapped whole.
TEST(LaunchAppArguments, EscapedForMsiexec) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("""")"},
      {"plain", "plain"},
      {"--flag=1", "--flag=1"},
      {"x y", R"(""x y"")"},
      {"-x=1 2", R"(-x=""1 2"")"},
      {"-x=a=b c", R"(-x=""a=b c"")"},
      {"x=1 2", R"(""x=1 2"")"},
      {R"(say "hi")", R"(""say """"hi"""""")"},
      {R"(a"b)", R"(""a""""b"")"},
      {R"(-k="v")", R"(-k=""""""v"""""")"},
  };
  // Streaming the input into the message names the failing case, since every case runs inside this
  // one test.
  for (const auto& [argument, escaped] : cases) EXPECT_EQ(launch_app_argument(argument), escaped) << argument;
}

TEST(InstallerCommandLines, SetupProgramAndMsiexecForEveryMode) {
  // The path has the shape of a temporary download. quoted is the form both command lines are
  // expected to carry after "/i".
  const fs::path package = fs::path("C:") / "Temp" / ".tmpAb12Cd" / ".tmp.msi";
  const std::string quoted = "\"" + package.string() + "\"";
  struct Case {
    InstallMode mode;
    std::vector<std::string> extras, app;
    std::string setup, msi;
  };
  // Setup programs get a mode prefix ("/P /R /NS" for passive, "/S /R /NS" for quiet, nothing for
  // basic UI), then "/UPDATE /ARGS", the raw app arguments, then the extras. In the last case the
  // app arguments are joined unescaped, so the empty one leaves a double space before "/L*V".
  // msiexec puts the extras before AUTOLAUNCHAPP, and each app argument is escaped inside
  // LAUNCHAPPARGS. "x y" becomes ""x y"" and "" becomes """", all inside one pair of quotes.
  const Case cases[] = {
      {InstallMode::passive, {}, {}, "/P /R /NS /UPDATE /ARGS",
       "/i " + quoted + R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::quiet, {}, {}, "/S /R /NS /UPDATE /ARGS",
       "/i " + quoted + R"( /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::basic_ui, {}, {}, "/UPDATE /ARGS",
       "/i " + quoted + R"( /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::passive, {"/L*V", "log.txt"}, {"--hidden", "x y", ""},
       "/P /R /NS /UPDATE /ARGS --hidden x y  /L*V log.txt",
       "/i " + quoted + R"( /passive /promptrestart /L*V log.txt AUTOLAUNCHAPP=True LAUNCHAPPARGS="--hidden ""x y"" """"")"},
  };
  for (const Case& c : cases) {
    const LaunchSettings settings{c.mode, c.extras, c.app};
    EXPECT_EQ(setup_program_parameters(settings), c.setup);
    EXPECT_EQ(msi_parameters(settings, package), c.msi);
  }
  EXPECT_EQ(install_mode_named("basicUi"), InstallMode::basic_ui);
  EXPECT_EQ(install_mode_named("quiet"), InstallMode::quiet);
  EXPECT_EQ(install_mode_named("passive"), InstallMode::passive);
  // With a system root, the program is that root joined with System32\msiexec.exe by backslashes;
  // without one it is the bare file name.
  EXPECT_EQ(msiexec_program(std::string("C:\\Windows")), "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(msiexec_program(std::nullopt), "msiexec.exe");
  // Every ".exe" in the name is dropped, not only a trailing one: "my.exe.tool.exe" gives
  // "my.tool". A name without ".exe" is used whole between "Update " and " - Skip UAC".
  EXPECT_EQ(elevated_task_name("App.exe"), "Update App - Skip UAC");
  EXPECT_EQ(elevated_task_name("my.exe.tool.exe"), "Update my.tool - Skip UAC");
  EXPECT_EQ(elevated_task_name("orvalia-desktop"), "Update orvalia-desktop - Skip UAC");
}

class Launch : public ::testing::Test {
 protected:
  // The executable's name App.exe gives the task name "Update App - Skip UAC" and the moved
  // package name App.msi. C:/Temp is the directory the package is expected to move into.
  void SetUp() override {
    system.executable = "C:/Program Files/Orvalia/App.exe";
    system.temp = fs::path("C:/Temp");
  }

  // "exit 0", or the failure text, or "returned" when it gave up quietly.
  std::string launch(InstallerKind kind, bool elevated, const std::vector<std::string>& app_arguments = {}) {
    // The path follows the kind, so MSI cases point at .tmp.msi and setup cases at setup.exe.
    const InstallerPackage installer{kind == InstallerKind::msi ? msi : exe, kind};
    // Passive mode with no installer extras: with no app arguments, the msiexec command line ends
    // in passive_msi_tail.
    const LaunchSettings settings{InstallMode::passive, {}, app_arguments};
    try {
      // The callback copies each viewed line into a std::string, so diagnostics keeps its own text
      // after the call.
      const Status s = launch_installer(installer, elevated, settings,
                                        LaunchServices{system, programs, [this](std::string_view line) {
                                                         diagnostics.emplace_back(line);
                                                       }});
      // A true Status means launch_installer came back without ending the process and without an
      // error; the tests name that case "returned".
      return s ? "returned" : s.error_text();
    } catch (const FakeSystem::ExitCalled& exit) {
      // The fake ends the process by throwing ExitCalled, so each path that would exit is caught
      // here and reported with its status.
      return "exit " + std::to_string(exit.status);
    }
  }

  const fs::path exe = fs::path("C:/Temp/.tmpAb12Cd/setup.exe");
  const fs::path msi = fs::path("C:/Temp/.tmpAb12Cd/.tmp.msi");
  FakeSystem system;
  RecordingProgramStarter programs;
  std::vector<std::string> diagnostics;
};

// This is the msiexec tail for passive mode when there are no extras and no app arguments.
const std::string passive_msi_tail = R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")";

TEST_F(Launch, SetupProgramIsOpenedWithItsParametersThenTheProcessEnds) {
  EXPECT_EQ(launch(InstallerKind::setup_program, true, {"--minimized"}), "exit 0");
  ASSERT_EQ(programs.opened.size(), 1u);
  EXPECT_EQ(programs.opened[0].first, exe.string());
  EXPECT_EQ(programs.opened[0].second, "/P /R /NS /UPDATE /ARGS --minimized");
  // Elevation is requested here, yet schtasks is never run for a setup program.
  EXPECT_TRUE(programs.runs.empty());  // the elevated task is for MSI packages only
}

// The fixture is not reset between the two launches, so programs.opened holds both starts in
// order. The bare name comes first, then the System32 path once SYSTEMROOT is set.
TEST_F(Launch, MsiThroughMsiexecWithAndWithoutSystemRoot) {
  EXPECT_EQ(launch(InstallerKind::msi, false), "exit 0");
  system.environment["SYSTEMROOT"] = "C:\\Windows";
  EXPECT_EQ(launch(InstallerKind::msi, false), "exit 0");
  ASSERT_EQ(programs.opened.size(), 2u);
  EXPECT_EQ(programs.opened[0].first, "msiexec.exe");
  EXPECT_EQ(programs.opened[1].first, "C:\\Windows\\System32\\msiexec.exe");
  for (const auto& [program, parameters] : programs.opened) {
    EXPECT_EQ(parameters, "/i \"" + msi.string() + "\"" + passive_msi_tail);
  }
}

// A failing open returns its system text in backquotes instead of throwing ExitCalled.
TEST_F(Launch, ShellFailureIsTheSystemErrorBetweenBackquotesAndTheProcessGoesOn) {
  programs.open_result = 2;
  EXPECT_EQ(launch(InstallerKind::setup_program, false), "`The system cannot find the file specified. (os error 2)`");
  programs.open_result = 5;
  EXPECT_EQ(launch(InstallerKind::msi, false), "`System error 5. (os error 5)`");
}

// Each case follows the elevated MSI path. It queries the task; if the query succeeds, it moves
// the package to C:/Temp/App.msi and runs the task. Going by the cases, the first number of an
// Outcome acts as a start error and the second as an exit status. A query that fails or cannot
// start falls back to msiexec with the original package. A task that runs but fails falls back
// with the moved package. A move or start failure is only logged, and the launch returns.
TEST_F(Launch, ElevatedTaskPaths) {
  const fs::path moved = fs::path("C:/Temp") / "App.msi";
  const std::vector<std::string> query = {"/QUERY", "/TN", "Update App - Skip UAC"};
  const std::vector<std::string> run = {"/RUN", "/TN", "Update App - Skip UAC"};
  using Outcome = RecordingProgramStarter::Outcome;
  struct Case {
    const char* what;
    std::map<std::string, Outcome> outcomes;
    SystemErrorCode move_result;
    std::optional<std::string> executable;
    std::string result;
    std::vector<std::vector<std::string>> runs;
    bool moved;
    std::optional<std::string> msiexec_package;  // where msiexec was pointed, if it was started
    std::vector<std::string> diagnostics;
  };
  const Case cases[] = {
      {"task runs", {}, 0, system.executable, "exit 0", {query, run}, true, std::nullopt, {}},
      {"no such task", {{"/QUERY", {0, 1}}}, 0, system.executable, "exit 0", {query}, false, msi.string(), {}},
      {"schtasks missing", {{"/QUERY", {2, 0}}}, 0, system.executable, "exit 0", {query}, false, msi.string(), {}},
      {"task fails", {{"/RUN", {0, 1}}}, 0, system.executable, "exit 0", {query, run}, true, moved.string(), {}},
      {"executable unknown", {}, 0, std::nullopt, "exit 0", {}, false, msi.string(), {}},
      {"move fails", {}, 5, system.executable, "returned", {query}, true, std::nullopt,
       {"Unable to move update MSI: System error 5. (os error 5)"}},
      {"run cannot start", {{"/RUN", {2, 0}}}, 0, system.executable, "returned", {query, run}, true, std::nullopt,
       {"failed to start updater task: The system cannot find the file specified. (os error 2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture lives across the loop, so recorded opens, runs and moves are cleared before each
    // case.
    programs.reset();
    diagnostics.clear();
    programs.outcomes = c.outcomes;
    programs.move_result = c.move_result;
    // A nullopt executable skips the task entirely: no schtasks run, and msiexec gets the original
    // package.
    system.executable = c.executable;
    EXPECT_EQ(launch(InstallerKind::msi, true), c.result);
    std::vector<std::vector<std::string>> runs;
    // Every recorded run must be schtasks; only the argument lists are kept for the comparison.
    for (const ProgramRun& r : programs.runs) {
      EXPECT_EQ(r.program, "schtasks");
      runs.push_back(r.arguments);
    }
    EXPECT_EQ(runs, c.runs);
    // The "move fails" case still expects one recorded move, because the attempt is recorded even
    // when its result is an error.
    if (c.moved) {
      ASSERT_EQ(programs.moves.size(), 1u);
      EXPECT_EQ(programs.moves[0], std::make_pair(msi, moved));
    } else {
      EXPECT_TRUE(programs.moves.empty());
    }
    if (c.msiexec_package) {
      ASSERT_EQ(programs.opened.size(), 1u);
      EXPECT_EQ(programs.opened[0].second, "/i \"" + *c.msiexec_package + "\"" + passive_msi_tail);
    } else {
      EXPECT_TRUE(programs.opened.empty());
    }
    EXPECT_EQ(diagnostics, c.diagnostics);
  }
}

}  // namespace
}  // namespace orvalia
