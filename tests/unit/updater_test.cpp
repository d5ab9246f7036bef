// The updater as the application runs it: status events, the question box on window `main`, the
// workers left free while the box is open, and an accepted offer installed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "application.hpp"
#include "fake_http.hpp"
#include "fake_platform.hpp"
#include "recording_programs.hpp"
#include "recording_update_events.hpp"
#include "temp_folder.hpp"
#include "update/installation.hpp"
#include "update/updater.hpp"
#include "update_fixtures.hpp"
#include "utf16.hpp"

namespace orvalia {
namespace {

namespace fs = std::filesystem;
using testing::answer;
using testing::FakeHttpClient;
using testing::FakeNativeWindow;
using testing::FakeShell;
using testing::FakeSystem;
using testing::fixture_base64;
using testing::read_file;
using testing::RecordingProgramStarter;
using testing::ScriptedResponse;
using testing::update_fixture;
using namespace std::chrono_literals;

// The request URL the configured endpoint expands to for windows and version 0.1.0.
const std::string endpoint = "https://updates.example.com/desktop/windows/0.1.0";
const std::string package_url = "https://updates.example.com/setup.exe";

// notes_member is spliced right after the version, so it must start with a comma. The signature is
// the fixture signature of the package, so an accepted offer verifies.
std::string manifest(const std::string& version, const std::string& notes_member = "") {
  return R"({"version": ")" + version + "\"" + notes_member + R"(, "url": ")" + package_url + R"(", "signature": ")" +
         fixture_base64("setup.exe.sig") + "\"}";
}

class UpdaterTest : public ::testing::Test {
 protected:
  // Registers a fake window labelled main, and points the fake system's temp folder at a fresh
  // folder. It also sets up passive installation with one extra launch argument.
  void SetUp() override {
    auto native = std::make_unique<FakeNativeWindow>("https://app.example.com/login?desktop=1");
    // Keeps a raw pointer before ownership moves into the registry, so the test can read the
    // questions asked of the window.
    window = native.get();
    windows.add(std::make_unique<Window>("main", std::move(native)));
    system.temp = temp.path();
    UpdaterSettings settings;
    settings.product_name = "Orvalia Zezuzir";
    settings.check.current_version = parse_semantic_version("0.1.0").value();
    settings.check.target = {"windows", "x86_64"};
    settings.check.endpoints = {"https://updates.example.com/desktop/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D"};
    settings.install.public_key = fixture_base64("test.pub");
    settings.install.launch = LaunchSettings{InstallMode::passive, {}, {"--from-test"}};
    // The services refer to the fixture's members, so the updater must not outlive them.
    updater = std::make_unique<Updater>(
        settings, UpdaterServices{shell, system, programs, pool, windows, http, events, {}});
  }

  // Runs main-thread work until the window has been asked `count` questions; bounded.
  bool wait_for_questions(std::size_t count) {
    // At most 2000 rounds, sleeping 5 ms only when no main-thread work was pending: about ten
    // seconds when idle.
    for (int i = 0; i < 2000 && window->questions.size() < count; ++i) {
      if (!shell.run_pending()) std::this_thread::sleep_for(5ms);
    }
    return window->questions.size() >= count;
  }

  testing::TempFolder temp;
  FakeShell shell;
  FakeSystem system;
  RecordingProgramStarter programs;
  FakeHttpClient http;
  testing::RecordingUpdateEvents events;
  WindowRegistry windows;
  FakeNativeWindow* window = nullptr;
  std::unique_ptr<Updater> updater;
  // Declared last, so joined first, while the updater its tasks use still exists. One worker: a
  // check that held it would hold everything.
  WorkerPool pool{1};
};

TEST_F(UpdaterTest, NothingNewerAndFailuresReachThePageAsStatus) {
  // Equal or older offers report UPTODATE like a 204. Failures report ERROR with the check's
  // message.
  const std::pair<ScriptedResponse, std::string> cases[] = {
      {answer(204), R"({"status":"UPTODATE","error":null})"},
      {answer(200, manifest("0.1.0")), R"({"status":"UPTODATE","error":null})"},
      {answer(200, manifest("0.0.9")), R"({"status":"UPTODATE","error":null})"},
      {answer(404), R"({"status":"ERROR","error":"Could not fetch a valid release JSON from the remote"})"},
      {answer(200, R"({"url": "https://x.example/p", "signature": "s"})"),
       R"({"status":"ERROR","error":"JSON error: missing field `version`"})"},
  };
  std::size_t count = 0;
  for (const auto& [response, event] : cases) {
    http.scripts[endpoint] = response;
    updater->check();
    // Events accumulate across cases, so each check waits for one more event in total and inspects
    // the last.
    ASSERT_TRUE(events.wait_for(++count));
    EXPECT_EQ(events.events().back(), event);
  }
  // After every case, running pending work still puts no question to the window.
  shell.run_pending();
  EXPECT_TRUE(window->questions.empty());
}

TEST_F(UpdaterTest, NewerVersionIsPutToTheUserWithoutHoldingAWorker) {
  http.scripts[endpoint] = answer(200, manifest("v0.2.0", R"(, "notes": "Faster start-up.")"));
  updater->check();
  ASSERT_TRUE(wait_for_questions(1));
  const MessageBoxOptions& box = window->questions[0];
  // The expected title ends with a space.
  EXPECT_EQ(box.title, "A new version of Orvalia Zezuzir is available! ");
  EXPECT_EQ(box.text,
            "Orvalia Zezuzir 0.2.0 is now available -- you have 0.1.0.\n\nWould you like to install it now?\n\n"
            "Release Notes:\nFaster start-up.");
  EXPECT_EQ(box.first_button, "Yes");
  EXPECT_EQ(box.second_button, "No");

  // The box is open, and the pool's one worker still runs other work.
  std::atomic<bool> ran{false};
  pool.spawn([&] { ran = true; });
  for (int i = 0; i < 1000 && !ran; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(ran);

  window->answer_question(false);  // No: nothing more happens
  // Leaves time for any late work, then confirms that declining sent no events and no download
  // request.
  std::this_thread::sleep_for(50ms);
  shell.run_pending();
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(UpdaterTest, WithoutNotesTheTextEndsAfterTheirHeading) {
  http.scripts[endpoint] = answer(200, manifest("0.1.0+1"));  // build metadata alone is newer
  updater->check();
  ASSERT_TRUE(wait_for_questions(1));
  // With no notes the text still ends with the heading and its newline.
  EXPECT_TRUE(window->questions[0].text.ends_with("is now available -- you have 0.1.0.\n\nWould you like to install "
                                                  "it now?\n\nRelease Notes:\n"));
  EXPECT_NE(window->questions[0].text.find("Orvalia Zezuzir 0.1.0+1 "), std::string::npos);
}

TEST_F(UpdaterTest, ChecksRunIndependentlyEachWithItsOwnQuestion) {
  http.scripts[endpoint] = answer(200, manifest("0.2.0"));
  updater->check();
  updater->check();
  // Each check sends its own request and asks its own question; neither waits for the other.
  ASSERT_TRUE(wait_for_questions(2));
  EXPECT_EQ(http.requests().size(), 2u);
}

TEST_F(UpdaterTest, YesDownloadsVerifiesStagesAndLaunches) {
  const std::string setup = read_file(update_fixture("setup.exe"));
  http.scripts[endpoint] = answer(200, manifest("0.2.0"));
  // The package arrives in two pieces: the first 1000 bytes, then the rest. With no length header
  // the total is null.
  http.scripts[package_url] = ScriptedResponse{200, {}, {setup.substr(0, 1000), setup.substr(1000)}, {}};
  programs.open_result = 2;  // the launch fails, so the process goes on for the test to look
  updater->check();
  ASSERT_TRUE(wait_for_questions(1));
  window->answer_question(true);
  // Four events: two progress events, DOWNLOADED, then the ERROR from the failed launch carrying
  // its OS message.
  ASSERT_TRUE(events.wait_for(4));
  // The second piece is 3002 bytes, so the fixture package is 4002 bytes long.
  EXPECT_EQ(events.events(), (std::vector<std::string>{
                                 R"({"chunkLength":1000,"contentLength":null})",
                                 R"({"chunkLength":3002,"contentLength":null})",
                                 R"({"status":"DOWNLOADED","error":null})",
                                 R"({"status":"ERROR","error":"`The system cannot find the file specified. (os error 2)`"})",
                             }));
  ASSERT_EQ(programs.opened.size(), 1u);
  const fs::path staged = path_from_utf8(programs.opened[0].first);
  EXPECT_EQ(staged.filename(), ".tmp.exe");
  // The package is staged as .tmp.exe in a folder inside the temp folder.
  EXPECT_EQ(staged.parent_path().parent_path(), temp.path());
  EXPECT_EQ(read_file(staged), setup);
  // The installer's expected command line, with the configured launch argument after /ARGS.
  EXPECT_EQ(programs.opened[0].second, "/P /R /NS /UPDATE /ARGS --from-test");
}

TEST_F(UpdaterTest, NoWindowToAskInMeansNoInstallation) {
  // Replacing the registry removes window main, so there is nowhere to ask.
  windows = WindowRegistry{};
  http.scripts[endpoint] = answer(200, manifest("0.2.0"));
  updater->check();
  // Waits for the check's request, then a little longer, so work that would follow can happen
  // before the check.
  for (int i = 0; i < 200 && http.requests().empty(); ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(20ms);
  shell.run_pending();
  // Without a window no question is asked and nothing is downloaded; the offer produces no status
  // event either.
  EXPECT_TRUE(events.events().empty());
}

// ---- The update operation on the calling thread --------------------------------------------------

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    system.temp = temp.path();
    record.download_url = package_url;
    record.signature = fixture_base64("setup.exe.sig");
    settings.public_key = fixture_base64("test.pub");
  }

  // The outcome as one string: "returned" on success, the error text, or "exit N" when the fake
  // system's exit throws.
  std::string install() {
    try {
      const Status s = install_update(record, settings,
                                      InstallServices{http, events, LaunchServices{system, programs, {}}});
      return s ? "returned" : s.error_text();
    } catch (const FakeSystem::ExitCalled& exit) {
      return "exit " + std::to_string(exit.status);
    }
  }

  testing::TempFolder temp;
  FakeSystem system;
  RecordingProgramStarter programs;
  FakeHttpClient http;
  testing::RecordingUpdateEvents events;
  UpdateRecord record;
  InstallSettings settings;
};

TEST_F(Installation, AcceptedUpdateEndsTheProcessOnceTheInstallerRuns) {
  http.scripts[package_url] = answer(200, read_file(update_fixture("setup.exe")));
  // A successful installation launches the staged package and then ends the process with status 0.
  EXPECT_EQ(install(), "exit 0");
  ASSERT_EQ(programs.opened.size(), 1u);
  EXPECT_EQ(read_file(path_from_utf8(programs.opened[0].first)), read_file(update_fixture("setup.exe")));
}

TEST_F(Installation, NothingIsWrittenBeforeThePackageIsVerified) {
  // other.sig was made with a different key, and prehashed.sig fails verification. The raw
  // signature file text is not valid base64, so it fails while decoding.
  const std::pair<std::string, std::string> cases[] = {
      {fixture_base64("other.sig"),
       "Verify signature error: The signature was created with a different key than the one provided"},
      {fixture_base64("prehashed.sig"), "Verify signature error: The signature verification failed"},
      {read_file(update_fixture("setup.exe.sig")), "Signature decoding error: Invalid symbol 32, offset 9."},
  };
  http.scripts[package_url] = answer(200, read_file(update_fixture("setup.exe")));
  for (const auto& [signature, text] : cases) {
    record.signature = signature;
    EXPECT_EQ(install(), text);
    // The package is fully downloaded before its signature is checked.
    EXPECT_EQ(events.events().back(), R"({"status":"DOWNLOADED","error":null})");
  }
  // Nothing is staged in temp and no installer starts when verification fails.
  EXPECT_TRUE(fs::is_empty(temp.path()));
  EXPECT_TRUE(programs.opened.empty());
}

// ---- In the application -------------------------------------------------------------------------

TEST(ApplicationUpdates, StartUpCheckAndPageRequestsReachEveryWindow) {
  // An endpoint that is no URL fails at once, without the network.
  static const Config config = [] {
    // The default configuration with its update endpoint replaced by text that does not parse as a
    // URL.
    Config c = build_config();
    c.updater.endpoints = {"no scheme at all"};
    return c;
  }();
  auto shell_owner = std::make_unique<FakeShell>();
  FakeShell& shell = *shell_owner;
  Platform platform;
  platform.shell = std::move(shell_owner);
  platform.system = std::make_unique<FakeSystem>();
  platform.programs = std::make_unique<RecordingProgramStarter>();
  // A 32x32 RGBA buffer of zeros as the tray image.
  static const std::array<std::uint8_t, 32 * 32 * 4> image{};
  auto app = ApplicationBuilder{}.build(config, std::move(platform), image);
  ASSERT_TRUE(app.ok()) << app.error().text;
  // The page of the first window the shell created.
  FakeNativeWindow& page = *shell.windows.at(0).native;

  // The exact script the page receives for the failing check's status, with a null windowLabel.
  const std::string failure =
      R"(fn({event: "kovra://update-status", windowLabel: null, payload: {"status":"ERROR","error":"Kovra API error: Bad scheme"}}))";
  const auto deliveries = [&] {
    return std::count_if(page.scripts.begin(), page.scripts.end(),
                         [&](const std::string& s) { return s.find(failure) != std::string::npos; });
  };
  // Pumps main-thread work, bounded at 2000 rounds, until the start-up check's status has reached
  // the page.
  for (int i = 0; i < 2000 && deliveries() < 1; ++i) {
    if (!shell.run_pending()) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(deliveries(), 1);  // the start-up check

  // The page asks again, twice: two more checks.
  const std::string init = app.value()->bridge().document_scripts("main").at(2);
  const std::string marker = "const invokeKey = JSON.parse('\"";
  // The test takes the 20 characters after the marker as the key.
  const std::string key = init.substr(init.find(marker) + marker.size(), 20);
  for (int n = 0; n < 2; ++n) {
    // Each message imitates the page emitting the update event with its invoke key, and each
    // starts one more check.
    shell.windows.at(0).observer->on_page_message(
        json{{"cmd", "kovra"}, {"callback", 1}, {"error", 2}, {"__KOVRA_INVOKE_KEY__", key},
             {"__kovraModule", "Event"}, {"message", {{"cmd", "emit"}, {"event", "kovra://update"}}}}
            .dump());
  }
  for (int i = 0; i < 2000 && deliveries() < 3; ++i) {
    if (!shell.run_pending()) std::this_thread::sleep_for(5ms);
  }
  // Exactly three deliveries: the start-up check and the two the page asked for.
  EXPECT_EQ(deliveries(), 3);
}

}  // namespace
}  // namespace orvalia
