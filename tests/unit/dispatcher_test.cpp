/*
 * Runs the command dispatcher against in-memory services, checking that each call is answered
 * exactly once and with what text. The fixture ties a token vault to the fake credential store,
 * notifications to a two-worker pool and a recording toaster, and launch-at-login to the fake
 * registry; the dispatcher holds all three. Each call builds a page call whose answer channel
 * records how often it was answered, whether it succeeded, and the answer parsed as JSON. Binding
 * failures must leave every service untouched. Bodies keep their state in the fakes across calls
 * within one test, so the order of calls matters.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include "command_fakes.hpp"

namespace orvalia {
namespace {

using testing::FakeCredentialStore;
using testing::FakeRegistry;
using testing::FakeSystem;
using testing::RecordingToaster;

// count catches an answer given twice or never; value holds the answer text parsed as JSON.
struct Answer {
  int count = 0;
  bool success = false;
  json value;
};

class DispatcherTest : public ::testing::Test {
 protected:
  // Both launch-at-login keys start out present but empty, so opening them succeeds and any later
  // failure comes from a missing value, not a missing key.
  DispatcherTest() {
    registry.keys[run_key_path];
    registry.keys[startup_approved_key_path];
  }

  Answer call(const std::string& command, const json& args) {
    Answer answer;
    // The lambda holds a reference to the local answer, so these commands must answer before
    // dispatch returns; a later answer would find answer already gone.
    PageCall page_call{"main", command, args, AnswerChannel([&answer](bool success, std::string text) {
                         ++answer.count;
                         answer.success = success;
                         // Answers are JSON text, so a failure arrives as a JSON string and is
                         // compared with json(failure).
                         answer.value = json::parse(text);
                       })};
    dispatcher.dispatch(page_call);
    return answer;
  }

  // No credential, registry or notification work was done.
  void expect_no_body_ran() {
    EXPECT_EQ(store.calls, 0);
    EXPECT_TRUE(registry.opened.empty());
    EXPECT_EQ(system.path_requests, 0);
  }

  FakeSystem system;
  FakeCredentialStore store;
  FakeRegistry registry;
  RecordingToaster toaster;
  // Held in an optional so a test can destroy the pool part-way through and only then read the
  // toaster.
  std::optional<WorkerPool> pool{std::in_place, 2};
  TokenVault vault = make_session_token_vault(store, "com.orvalia.desktop", "0.1.0");
  Notifications notifications{system, toaster, *pool, "com.orvalia.desktop"};
  LaunchAtLogin launch{system, registry};
  // Members are built in declaration order: the pool comes before notifications, which uses *pool,
  // and vault, notifications and launch all come before the dispatcher that refers to them.
  CommandDispatcher dispatcher{vault, notifications, launch};
};

// Command names match exactly: a different case, a trailing space or camel case is "not found". A
// missing token is reported as a missing required key whether the arguments are null, an empty
// object, an array or carry a differently cased key. A present token of the wrong type is
// described by its value. For notifications, title is checked before body.
TEST_F(DispatcherTest, BindingFailuresAreAnsweredWithTheirTexts) {
  struct Case {
    const char* command;
    json args;
    const char* failure;
  };
  const json null_value;
  const Case cases[] = {
      {"Save_sanctum_token", {{"token", "t"}}, "command Save_sanctum_token not found"},
      {"save_sanctum_token ", {{"token", "t"}}, "command save_sanctum_token  not found"},
      {"saveSanctumToken", json::array(), "command saveSanctumToken not found"},
      {"", json::object(), "command  not found"},
      {"save_sanctum_token", null_value,
       "invalid args `token` for command `save_sanctum_token`: command save_sanctum_token missing required key token"},
      {"save_sanctum_token", json::object(),
       "invalid args `token` for command `save_sanctum_token`: command save_sanctum_token missing required key token"},
      {"save_sanctum_token", json::array({"t"}),
       "invalid args `token` for command `save_sanctum_token`: command save_sanctum_token missing required key token"},
      {"save_sanctum_token", {{"Token", "t"}},
       "invalid args `token` for command `save_sanctum_token`: command save_sanctum_token missing required key token"},
      {"save_sanctum_token", {{"token", nullptr}},
       "invalid args `token` for command `save_sanctum_token`: invalid type: null, expected a string"},
      {"save_sanctum_token", {{"token", 5}},
       "invalid args `token` for command `save_sanctum_token`: invalid type: integer `5`, expected a string"},
      {"save_sanctum_token", {{"token", -7}},
       "invalid args `token` for command `save_sanctum_token`: invalid type: integer `-7`, expected a string"},
      {"save_sanctum_token", {{"token", 1.5}},
       "invalid args `token` for command `save_sanctum_token`: invalid type: floating point `1.5`, expected a string"},
      {"save_sanctum_token", {{"token", true}},
       "invalid args `token` for command `save_sanctum_token`: invalid type: boolean `true`, expected a string"},
      {"save_sanctum_token", {{"token", json::array()}},
       "invalid args `token` for command `save_sanctum_token`: invalid type: sequence, expected a string"},
      {"save_sanctum_token", {{"token", json::object()}},
       "invalid args `token` for command `save_sanctum_token`: invalid type: map, expected a string"},
      {"show_native_notification", json::object(),
       "invalid args `title` for command `show_native_notification`: command show_native_notification missing "
       "required key title"},
      {"show_native_notification", {{"title", "t"}, {"body", 2}},
       "invalid args `body` for command `show_native_notification`: invalid type: integer `2`, expected a string"},
      {"show_native_notification", {{"title", false}, {"body", 2}},
       "invalid args `title` for command `show_native_notification`: invalid type: boolean `false`, expected a "
       "string"},
      {"set_autostart", {{"enabled", 1}},
       "invalid args `enabled` for command `set_autostart`: invalid type: integer `1`, expected a boolean"},
      {"set_autostart", {{"enabled", "true"}},
       "invalid args `enabled` for command `set_autostart`: invalid type: string \"true\", expected a boolean"},
      {"set_autostart", {{"enabled", "say \"hi\"\n"}},
       "invalid args `enabled` for command `set_autostart`: invalid type: string \"say \\\"hi\\\"\\n\", expected a "
       "boolean"},
  };
  // Each case must be answered once and as a failure; afterwards the fakes show that no body ran.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const Answer answer = call(c.command, c.args);
    EXPECT_EQ(answer.count, 1);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.value, json(c.failure));
  }
  expect_no_body_ran();
  // The pool is reset before the toaster is read, since notifications do their work on the pool;
  // an empty toaster then shows that no notification was queued.
  pool.reset();
  EXPECT_TRUE(toaster.shown().empty());
}

// The three argument-less commands succeed whatever the arguments are, even an object whose keys
// have the wrong types. The store is empty, so loading gives null, and the Run key has no value,
// so the status is false.
TEST_F(DispatcherTest, CommandsWithoutArgumentsIgnoreTheArgumentValue) {
  const json arguments[] = {json::object(), json(), json::array({1, 2}), json("x"), json(3),
                            json{{"token", 5}, {"enabled", "no"}}};
  for (const json& args : arguments) {
    SCOPED_TRACE(args.dump());
    for (const char* command : {"load_sanctum_token", "clear_sanctum_token"}) {
      const Answer answer = call(command, args);
      EXPECT_EQ(answer.count, 1);
      EXPECT_TRUE(answer.success);
      EXPECT_EQ(answer.value, json());
    }
    const Answer status = call("get_autostart_status", args);
    EXPECT_TRUE(status.success);
    EXPECT_EQ(status.value, json(false));
  }
}

// Each step sees the state the one before left in the fakes: the saved token loads back ("other"
// is ignored), clearing makes the next load null, and the status follows each set_autostart.
TEST_F(DispatcherTest, BodiesAnswerTheirValues) {
  const auto expect_success = [](const Answer& answer, const json& value) {
    EXPECT_EQ(answer.count, 1);
    EXPECT_TRUE(answer.success) << answer.value.dump();
    EXPECT_EQ(answer.value, value);
  };
  expect_success(call("save_sanctum_token", {{"token", "abc"}, {"other", 1}}), json());
  expect_success(call("load_sanctum_token", json::object()), json("abc"));
  expect_success(call("clear_sanctum_token", json::object()), json());
  expect_success(call("load_sanctum_token", json::object()), json());

  expect_success(call("set_autostart", {{"enabled", true}}), json());
  expect_success(call("get_autostart_status", json::object()), json(true));
  expect_success(call("set_autostart", {{"enabled", false}}), json());
  expect_success(call("get_autostart_status", json::object()), json(false));

  expect_success(call("show_native_notification", {{"title", "T"}, {"body", "B"}}), json());
  // Toasts are counted only after the pool is gone, since the notification answers before its
  // toast is shown on the pool.
  pool.reset();
  ASSERT_EQ(toaster.shown().size(), 1u);
  EXPECT_EQ(toaster.shown()[0].title, "T");
}

TEST_F(DispatcherTest, BodyFailuresAreAnsweredAsTexts) {
  const std::string limit = "Attribute 'password' is longer than platform limit of 2560 chars";
  // A token of 1281 characters is refused, and the failure is answered as the text shown above,
  // not as an exception.
  const Answer long_token = call("save_sanctum_token", {{"token", std::string(1281, 'x')}});
  EXPECT_FALSE(long_token.success);
  EXPECT_EQ(long_token.value, json(limit));

  // With the key still empty, turning launch-at-login off finds no value, and the registry's
  // file-not-found code reaches the page as the system's message for os error 2.
  const Answer off = call("set_autostart", {{"enabled", false}});
  EXPECT_FALSE(off.success);
  EXPECT_EQ(off.value, json("The system cannot find the file specified. (os error 2)"));
}

}  // namespace
}  // namespace orvalia
