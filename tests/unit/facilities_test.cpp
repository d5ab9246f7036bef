// The built-in facilities against recording fakes: the reader's texts and the refusals, the
// answers of each group, and where each piece of work runs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "facility_fixture.hpp"

namespace orvalia {
namespace {

using testing::Answer;
using testing::AnswerBox;
using testing::failure;
using testing::FacilitiesTest;
using testing::ok;

// The open scope's pattern, quoted in the failure text. It requires mailto:, tel: or http(s)://
// plus at least one word character, then at least one more character of anything. Traced:
// "mailto:a" fails because \w+ takes the "a" and .+ finds nothing left, while "mailto:ab" passes.
const std::string scope_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Unanswered groups are refused by name as sent, so "app" in lower case is not App. An unknown
// command that equals the group's name reads as the group switched off. Otherwise the reader's
// text comes back: missing fields, wrong types, and askDialog's buttonLabels, which must be an
// array of exactly two.
TEST_F(FacilitiesTest, ReadingFailuresAreAnsweredByTheReadingRule) {
  struct Case {
    const char* group;
    json message;
    std::string answer;
  };
  const std::string app_commands = "`getAppVersion`, `getAppName`, `getKovraVersion`, `show`, `hide`";
  const Case cases[] = {
      // Groups the native side does not answer, in any letter case, named as sent.
      {"Fs", {{"cmd", "readTextFile"}}, not_enabled_text("Fs")},
      {"fs", {{"cmd", "readTextFile"}}, not_enabled_text("fs")},
      {"Clipboard", {{"cmd", "readText"}}, not_enabled_text("Clipboard")},
      {"app", {{"cmd", "getAppVersion"}}, not_enabled_text("app")},
      // Unknown commands: the reader's text, unless the name is the group's own.
      {"App", {{"cmd", "getVersion"}}, "unknown variant `getVersion`, expected one of " + app_commands},
      {"App", {{"cmd", "App"}}, not_enabled_text("App")},
      {"Shell", {{"cmd", "spawn"}},
       "unknown variant `spawn`, expected one of `executeAndReturn`, `execute`, `stdinWrite`, `killChild`, `open`"},
      {"Dialog", {{"cmd", "alert"}},
       "unknown variant `alert`, expected one of `openDialog`, `saveDialog`, `messageDialog`, `askDialog`, "
       "`confirmDialog`"},
      {"Notification", {{"cmd", "x"}},
       "unknown variant `x`, expected one of `notification`, `requestNotificationPermission`, "
       "`isNotificationPermissionGranted`"},
      // Missing fields and wrong types.
      {"App", json::object(), "missing field `cmd`"},
      {"App", {{"cmd", 5}}, "invalid type: integer `5`, expected a string"},
      {"Shell", {{"cmd", "open"}}, "missing field `path`"},
      {"Shell", {{"cmd", "open"}, {"path", true}}, "invalid type: boolean `true`, expected a string"},
      {"Shell", {{"cmd", "open"}, {"path", "mailto:ab"}, {"with", 1}}, "invalid type: integer `1`, expected a string"},
      {"Dialog", {{"cmd", "askDialog"}}, "missing field `message`"},
      {"Dialog", {{"cmd", "askDialog"}, {"message", "m"}, {"buttonLabels", {"Yes"}}},
       "invalid length 1, expected a tuple of size 2"},
      {"Dialog", {{"cmd", "askDialog"}, {"message", "m"}, {"buttonLabels", "Yes"}},
       "invalid type: string \"Yes\", expected a tuple of size 2"},
      {"Notification", {{"cmd", "notification"}}, "missing field `options`"},
      {"Notification", {{"cmd", "notification"}, {"options", json::object()}}, "missing field `title`"},
      {"Notification", {{"cmd", "notification"}, {"options", {{"title", "t"}, {"sound", 1.5}}}},
       "invalid type: floating point `1.5`, expected a string"},
      {"Window", {{"cmd", "manage"}}, "missing field `data`"},
      {"Window", {{"cmd", "manage"}, {"data", {{"label", nullptr}}}}, "missing field `cmd`"},
      {"Window", {{"cmd", "manage"}, {"data", {{"cmd", json::object()}}}}, "missing field `type`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.group, c.message), failure(c.answer)) << c.group << " " << c.message.dump();
  }
  // The facility message itself missing, after the group was read.
  auto box = send("App", {{"notMessage", 1}});
  ASSERT_TRUE(answered(*box));
  EXPECT_EQ(box->value, "missing field `message`");
  box = send("Fs", json::object());
  ASSERT_TRUE(answered(*box));
  EXPECT_EQ(box->value, not_enabled_text("Fs"));
}

// These commands are known to the reader but refused, either with the generic text or with the
// name used in the allowlist table. The last checks show that no window request, dialog question
// or opened address came from any of them.
TEST_F(FacilitiesTest, RefusedCommandsHaveTheirTextsAndNoEffect) {
  const std::string not_allowed = not_allowed_text();
  const auto named = [](const char* name) { return named_not_allowed_text(name); };
  struct Case {
    const char* group;
    json message;
    std::string answer;
  };
  const Case cases[] = {
      {"App", {{"cmd", "show"}}, not_allowed},
      {"App", {{"cmd", "hide"}}, not_allowed},
      {"Window", {{"cmd", "createWebview"}, {"data", {{"options", {{"label", "x"}}}}}}, not_allowed},
      {"Window", {{"cmd", "setTitle"}}, named("window > setTitle")},
      {"Window", {{"cmd", "somethingElse"}}, named("window")},
      {"Shell", {{"cmd", "execute"}, {"program", "sh"}, {"args", {"-c", "true"}}}, not_allowed},
      {"Shell", {{"cmd", "executeAndReturn"}, {"program", "sh"}}, not_allowed},
      {"Shell", {{"cmd", "stdinWrite"}, {"pid", 1}, {"buffer", "x"}}, not_allowed},
      {"Shell", {{"cmd", "killChild"}, {"pid", 1}}, not_allowed},
      {"Dialog", {{"cmd", "messageDialog"}, {"message", "hi"}}, named("dialog > message")},
      {"Dialog", {{"cmd", "confirmDialog"}, {"message", "sure?"}}, named("dialog > confirm")},
      {"Dialog", {{"cmd", "openDialog"}, {"options", json::object()}}, not_allowed},
      {"Dialog", {{"cmd", "saveDialog"}, {"options", json::object()}}, not_allowed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.group, c.message), failure(c.answer)) << c.group << " " << c.message.dump();
  }
  EXPECT_EQ(not_allowed, "API not in the allowlist (" + std::string(allowlist_doc) + ")");
  EXPECT_EQ(named("dialog > message"), "'dialog > message' not in the allowlist (" + std::string(allowlist_doc) + ")");
  EXPECT_TRUE(page->requests.empty());
  EXPECT_TRUE(page->questions.empty());
  EXPECT_TRUE(programs.addresses.empty());
}

TEST_F(FacilitiesTest, WindowTypesOutsideThePerformedOnesAreRefusedByTheirTableName) {
  const std::pair<const char*, const char*> cases[] = {
      {"setTitle", "window > setTitle"},
      {"center", "window > center"},
      {"requestUserAttention", "window > requestUserAttention"},
      {"setSize", "window > setSize"},
      {"setCursorPosition", "window > setCursorPosition"},
      {"setIgnoreCursorEvents", "window > setIgnoreCursorEvents"},
      {"print", "window > print"},
      {"__toggleDevtools", "devtools"},
      {"setMaximizable", "window"},
      {"setMinimizable", "window"},
      {"setClosable", "window"},
      {"isMaximised", "window"},
  };
  // Most types are refused under "window > <type>", the devtools toggle under "devtools", and the
  // rest under plain "window".
  for (const auto& [type, name] : cases) EXPECT_EQ(manage(type), failure(named_not_allowed_text(name))) << type;
  // A type named like the group reads as the group switched off, by the same rule as any name.
  EXPECT_EQ(manage("Window"), failure(not_enabled_text("Window")));
  EXPECT_TRUE(page->requests.empty());
}

// The app answers are fixed values set up by the fixture. A notification without a body is passed
// on with an empty body. Once notify_result holds an error, its text becomes the answer as it
// stands.
TEST_F(FacilitiesTest, AppAndNotificationAnswers) {
  EXPECT_EQ(call("App", {{"cmd", "getAppVersion"}}), ok("0.1.0"));
  EXPECT_EQ(call("App", {{"cmd", "getAppName"}}), ok("Orvalia Zezuzir"));
  EXPECT_EQ(call("App", {{"cmd", "getKovraVersion"}}), ok("1.8.3"));
  EXPECT_EQ(call("Notification", {{"cmd", "requestNotificationPermission"}}), ok("granted"));
  EXPECT_EQ(call("Notification", {{"cmd", "isNotificationPermissionGranted"}}), ok(true));

  EXPECT_EQ(call("Notification", {{"cmd", "notification"}, {"options", {{"title", "Hola"}, {"body", "cuerpo"}}}}),
            ok(nullptr));
  EXPECT_EQ(call("Notification", {{"cmd", "notification"}, {"options", {{"title", "Solo"}, {"icon", "x.png"}}}}),
            ok(nullptr));
  notify_result = Error{"No se pudo resolver la ruta del ejecutable"};
  EXPECT_EQ(call("Notification", {{"cmd", "notification"}, {"options", {{"title", "t"}}}}),
            failure("No se pudo resolver la ruta del ejecutable"));
  // The recorded notifications are read under the lock that guards them.
  const std::lock_guard guard(notified_lock);
  EXPECT_EQ(notified, (std::vector<std::pair<std::string, std::string>>{{"Hola", "cuerpo"}, {"Solo", ""}, {"t", ""}}));
}

TEST_F(FacilitiesTest, WindowQueriesAnswerWhatTheWindowReports) {
  WindowFacts& facts = page->fixed_facts;
  facts.inner_position = {110, -20};
  facts.outer_position = {100, -30};
  facts.inner_size = {1280, 800};
  facts.outer_size = {1290, 810};
  facts.scale_factor = 2.0;
  facts.resizable = true;
  facts.title = "Orvalia";
  facts.theme = Theme::dark;
  page->state.maximized = true;
  // The second monitor has no name, so it is reported with a null name; primary and current are
  // indexes into the list.
  page->monitor_list.all = {MonitorInfo{"DP-1", {0, 0}, {2560, 1440}, 2.0}, MonitorInfo{std::nullopt, {2560, 0}, {1920, 1080}, 1.0}};
  page->monitor_list.primary = 0;
  page->monitor_list.current = 1;

  const json first_monitor = {
      {"name", "DP-1"}, {"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}}, {"scaleFactor", 2.0}};
  const json second_monitor = {{"name", nullptr},
                               {"position", {{"x", 2560}, {"y", 0}}},
                               {"size", {{"width", 1920}, {"height", 1080}}},
                               {"scaleFactor", 1.0}};
  const std::pair<const char*, json> cases[] = {
      {"scaleFactor", 2.0},
      {"innerPosition", {{"x", 110}, {"y", -20}}},
      {"outerPosition", {{"x", 100}, {"y", -30}}},
      {"innerSize", {{"width", 1280}, {"height", 800}}},
      {"outerSize", {{"width", 1290}, {"height", 810}}},
      {"isFullscreen", false},
      {"isMinimized", false},
      {"isMaximized", true},
      {"isFocused", true},
      {"isDecorated", false},
      {"isResizable", true},
      {"isVisible", true},
      {"title", "Orvalia"},
      {"theme", "dark"},
      {"primaryMonitor", first_monitor},
      {"currentMonitor", second_monitor},
      {"availableMonitors", json::array({first_monitor, second_monitor})},
  };
  // isFullscreen, isMinimized, isFocused, isDecorated and isVisible are not set above, so they
  // show what the fake window starts with.
  for (const auto& [type, value] : cases) EXPECT_EQ(manage(type), ok(value)) << type;
  EXPECT_EQ(manage("isMaximized", "main"), ok(true));  // the calling window by its label

  // A system that knows no monitor gives null for the current and primary monitors and an empty
  // list for available ones.
  page->monitor_list = {};  // a system that knows no monitor
  EXPECT_EQ(manage("currentMonitor"), ok(nullptr));
  EXPECT_EQ(manage("primaryMonitor"), ok(nullptr));
  EXPECT_EQ(manage("availableMonitors"), ok(json::array()));

  // Any label other than the calling window's "main" is reported as a window that can't be found.
  EXPECT_EQ(manage("isVisible", "other"), failure("webview not found: invalid label or it was closed"));

  // Every request the fake window saw ran on the test thread, which stands as the main thread
  // here.
  const auto main_thread = std::this_thread::get_id();
  for (std::thread::id thread : page->request_threads) EXPECT_EQ(thread, main_thread);
}

// The steps run in order and each depends on the state the one before left. toggleMaximize
// maximizes or unmaximizes according to the current state; minimizing drops the foreground,
// unminimizing does not restore it, and setFocus does. startDragging sends its request without
// changing the state.
TEST_F(FacilitiesTest, WindowRequestsDoWhatTheirNamesSay) {
  using State = testing::FakeWindowState;
  page->fixed_facts.resizable = true;
  struct Step {
    const char* type;
    std::vector<std::string> requests;
    State after;  // visible, minimized, maximized, foreground
  };
  const Step steps[] = {
      {"maximize", {"maximize"}, {true, false, true, true}},
      {"toggleMaximize", {"unmaximize"}, {true, false, false, true}},
      {"toggleMaximize", {"maximize"}, {true, false, true, true}},
      {"__toggleMaximize", {"unmaximize"}, {true, false, false, true}},
      {"unmaximize", {"unmaximize"}, {true, false, false, true}},
      {"minimize", {"minimize"}, {true, true, false, false}},
      {"unminimize", {"unminimize"}, {true, false, false, false}},
      {"setFocus", {"focus"}, {true, false, false, true}},
      {"hide", {"hide"}, {false, false, false, false}},
      {"show", {"show"}, {true, false, false, true}},
      {"startDragging", {"start_dragging"}, {true, false, false, true}},
  };
  for (const Step& step : steps) {
    page->requests.clear();
    EXPECT_EQ(manage(step.type), ok(nullptr)) << step.type;
    EXPECT_EQ(page->requests, step.requests) << step.type;
    EXPECT_EQ(page->state, step.after) << step.type;
  }

  // The drag region's double press leaves a window of fixed size alone.
  page->fixed_facts.resizable = false;
  page->requests.clear();
  // With the window not resizable, the drag region's toggle sends nothing, but the plain
  // toggleMaximize still maximizes, since the last step left the window unmaximized.
  EXPECT_EQ(manage("__toggleMaximize"), ok(nullptr));
  EXPECT_TRUE(page->requests.empty());
  EXPECT_EQ(manage("toggleMaximize"), ok(nullptr));
  EXPECT_EQ(page->requests, std::vector<std::string>{"maximize"});

  // A request named in failing answers "<request> failed" instead of changing the window.
  page->failing = {"minimize"};
  EXPECT_EQ(manage("minimize"), failure("minimize failed"));

  const auto main_thread = std::this_thread::get_id();
  for (std::thread::id thread : page->request_threads) EXPECT_EQ(thread, main_thread);
}

// The title defaults to the application's name when it is missing or null. The type is matched in
// any case, and "question" shows as info. Buttons default to Yes and No. The wait loop runs
// pending main-thread work up to 400 times, sleeping 5 ms when nothing ran, because the question
// reaches the main thread from a worker. The answer stays open until answer_question is called,
// and choice alternates so both results are checked.
TEST_F(FacilitiesTest, AskDialogShowsABoxModalToTheCallingWindow) {
  struct Case {
    json message;
    MessageBoxOptions box;
  };
  const Case cases[] = {
      {{{"cmd", "askDialog"}, {"message", "¿Seguro?"}}, {"Orvalia Zezuzir", "¿Seguro?", MessageBoxKind::info, "Yes", "No"}},
      {{{"cmd", "askDialog"}, {"message", "m"}, {"title", "T"}, {"type", "ERROR"}, {"buttonLabels", {"Sí", "No"}}},
       {"T", "m", MessageBoxKind::error, "Sí", "No"}},
      {{{"cmd", "askDialog"}, {"message", "m"}, {"title", nullptr}, {"type", "Warning"}, {"buttonLabels", nullptr}},
       {"Orvalia Zezuzir", "m", MessageBoxKind::warning, "Yes", "No"}},
      {{{"cmd", "askDialog"}, {"message", "m"}, {"type", "question"}}, {"Orvalia Zezuzir", "m", MessageBoxKind::info, "Yes", "No"}},
  };
  bool choice = true;
  for (const Case& c : cases) {
    page->questions.clear();
    auto box = send("Dialog", {{"message", c.message}});
    for (int i = 0; i < 400 && page->questions.empty(); ++i) {
      if (!shell.run_pending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(page->questions.size(), 1u) << c.message.dump();
    const MessageBoxOptions& shown = page->questions[0];
    EXPECT_EQ(shown.title, c.box.title);
    EXPECT_EQ(shown.text, c.box.text);
    EXPECT_EQ(shown.kind, c.box.kind);
    EXPECT_EQ(shown.first_button, c.box.first_button);
    EXPECT_EQ(shown.second_button, c.box.second_button);
    {
      const std::lock_guard guard(box->lock);
      EXPECT_EQ(box->count, 0);  // the answer waits for the user
    }
    page->answer_question(choice);
    ASSERT_TRUE(answered(*box));
    EXPECT_EQ(box->value, choice);
    choice = !choice;
  }
}

TEST_F(FacilitiesTest, AnOpenDialogHoldsUpNoOtherCall) {
  auto question = send("Dialog", {{"message", {{"cmd", "askDialog"}, {"message", "wait"}}}});
  std::vector<std::shared_ptr<AnswerBox>> others;
  // All eight version calls are answered while the question is still open, so a waiting dialog
  // holds no worker or lock that other calls need.
  for (int i = 0; i < 8; ++i) others.push_back(send("App", {{"message", {{"cmd", "getAppVersion"}}}}));
  for (auto& other : others) {
    ASSERT_TRUE(answered(*other));
    EXPECT_EQ(other->value, "0.1.0");
  }
  // The question reaches the main thread from its worker in its own time.
  for (int i = 0; i < 400 && !page->answer_question; ++i) {
    shell.run_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Answering only after the other calls have been checked shows that the question's answer still
  // reaches its own box.
  ASSERT_TRUE(page->answer_question);
  page->answer_question(false);
  ASSERT_TRUE(answered(*question));
  EXPECT_EQ(question->value, false);
}

TEST_F(FacilitiesTest, ShellOpensOnlyAddressesOfTheOpenScope) {
  const std::string scope_failure =
      "shell error: failed to open: Scoped command argument at position 0 was found, but failed regex validation " +
      scope_pattern;
  struct Case {
    const char* path;
    bool opens;
  };
  const Case cases[] = {
      {"mailto:ab", true},          {"tel:12", true},       {"https://a.b", true},
      {"http://localhost/x", true}, {"mailto:a", false},    {"mailto:", false},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {" https://a.b", false},
  };
  for (const Case& c : cases) {
    programs.reset();
    EXPECT_EQ(call("Shell", {{"cmd", "open"}, {"path", c.path}}), c.opens ? ok(nullptr) : failure(scope_failure))
        << c.path;
    EXPECT_EQ(programs.addresses, c.opens ? std::vector<std::string>{c.path} : std::vector<std::string>{}) << c.path;
  }
}

TEST_F(FacilitiesTest, ShellOpenersAreNamedFromTheListBeforeThePatternIsRead) {
  // The opener name is checked against the list before the path is matched against the pattern, so
  // "sh" fails as an unknown program even with a path the pattern would refuse. Names are matched
  // case-sensitively: the capitalized name is unknown, while the same name in lower case is known
  // and then meets the pattern failure.
  EXPECT_EQ(call("Shell", {{"cmd", "open"}, {"path", "mailto:a"}, {"with", "sh"}}), failure("unknown program name: sh"));
  EXPECT_EQ(call("Shell", {{"cmd", "open"}, {"path", "mailto:ab"}, {"with", "Firefox"}}),
            failure("unknown program name: Firefox"));
  EXPECT_EQ(call("Shell", {{"cmd", "open"}, {"path", "mailto:a"}, {"with", "firefox"}}).value.get<std::string>().rfind(
                "shell error: failed to open: Scoped command argument", 0),
            0u);
  EXPECT_TRUE(programs.detached.empty());

  // Spaces, quotes and shell marks in the address must reach each opener as one argument,
  // unchanged.
  const std::string address = R"(https://app.orvalia.test/a b"c';d&e|f$(g))";
  const std::vector<std::string> openers = {"open",    "start",   "xdg-open",      "gio",      "gnome-open", "kde-open",
                                            "wslview", "firefox", "google-chrome", "chromium", "safari"};
  for (const std::string& opener : openers) {
    programs.reset();
    EXPECT_EQ(call("Shell", {{"cmd", "open"}, {"path", address}, {"with", opener}}), ok(nullptr)) << opener;
    // "start" goes through the address opener rather than a detached program.
    if (opener == "start") {
      EXPECT_EQ(programs.addresses, std::vector<std::string>{address});
      EXPECT_TRUE(programs.detached.empty());
      continue;
    }
    ASSERT_EQ(programs.detached.size(), 1u) << opener;
    EXPECT_EQ(programs.detached[0].program, opener);
    const std::vector<std::string> arguments =
        opener == "gio" ? std::vector<std::string>{"open", address} : std::vector<std::string>{address};
    EXPECT_EQ(programs.detached[0].arguments, arguments);
  }

  programs.reset();
  programs.address_result = Error{"no handler for mailto"};
  // A failure of the address opener is answered with its text after the "shell error: failed to
  // open: " prefix.
  EXPECT_EQ(call("Shell", {{"cmd", "open"}, {"path", "mailto:ab"}}), failure("shell error: failed to open: no handler for mailto"));
}

}  // namespace
}  // namespace orvalia
