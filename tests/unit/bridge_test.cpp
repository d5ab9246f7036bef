// The native side of the bridge: key check, routing by origin, answers and events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "bridge/answer_script.hpp"
#include "bridge/bridge.hpp"
#include "bridge/envelope.hpp"
#include "bridge/events.hpp"
#include "bridge/facilities/facility_reader.hpp"
#include "bridge/origin_policy.hpp"
#include "fake_platform.hpp"

namespace orvalia {
namespace {

using testing::FakeNativeWindow;
using testing::FakeShell;
using testing::FakeSystem;

// post() puts these callback and error ids into every envelope. An answer is recognised by which
// of window['_111'] or window['_222'] it calls.
constexpr std::uint64_t ok_id = 111, error_id = 222;

// The fixture gives one window labelled main whose page starts at the app URL. Both the app host
// and the apex domain have https remote access for that window. The command handler records each
// command and its thread, then resolves the call with "done". The diagnostics sink records each
// line and its thread.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config.app_host = "app.example.com";
    config.apex_domain = "example.com";
    config.app_url = "https://app.example.com/login?desktop=1";
    for (const std::string& domain : {config.app_host, config.apex_domain}) {
      // There is one https entry per domain, and each entry is scoped to the window main.
      config.remote_access.push_back(RemoteAccessEntry{domain, {"main"}, {}, "https", true});
    }
    auto native = std::make_unique<FakeNativeWindow>("https://app.example.com/login?desktop=1");
    // page keeps a raw pointer into the native window, which the Window and the registry now own.
    // Tests use it to read evaluated scripts and to change the page's URL.
    page = native.get();
    window = &windows.add(std::make_unique<Window>("main", std::move(native)));
    // The bridge is built last because it refers to the config, services and windows set up above.
    // value() relies on the fake system supplying the random bytes the invoke key needs.
    bridge = Bridge::create(BridgeServices{config, shell, system, pool, windows,
                                           [this](std::string_view line) {
                                             diagnostics.emplace_back(line);
                                             diagnostic_threads.push_back(std::this_thread::get_id());
                                           }},
                            [this](PageCall call) {
                              // Every command is answered at once, so in most tests its answer
                              // exists as soon as the post returns.
                              commands.push_back(call.command);
                              command_threads.push_back(std::this_thread::get_id());
                              call.answer.resolve("done");
                            })
                 .value();
    // The key is taken back out of the scripts the bridge injects into documents, so every later
    // post can carry the real key.
    key = invoke_key_from_scripts();
  }

  // invoke_key_in reads the key from the third document script for the window main.
  std::string invoke_key_from_scripts() const { return testing::invoke_key_in(bridge->document_scripts("main").at(2)); }

  void post(json envelope) {
    envelope["callback"] = ok_id;
    envelope["error"] = error_id;
    // contains() is true even when a test set the key to null, so a null or wrong key stays in
    // place and only a missing key is filled in.
    if (!envelope.contains("__KOVRA_INVOKE_KEY__")) envelope["__KOVRA_INVOKE_KEY__"] = key;
    // The dumped envelope reaches the bridge as though the page had sent it from window main.
    bridge->on_page_message(*window, envelope.dump());
  }

  // Runs main-thread work until the page has `count` scripts; bounded.
  bool wait_for_scripts(std::size_t count) {
    // The loop runs at most 400 rounds. Each round runs queued main-thread work and sleeps 5 ms
    // only when there was none, so an idle wait ends after about two seconds.
    for (int i = 0; i < 400 && page->scripts.size() < count; ++i) {
      if (!shell.run_pending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return page->scripts.size() >= count;
  }

  void event_call(json message) {
    // This wraps a message for the Event group in the module envelope that post() then completes.
    post({{"cmd", "kovra"}, {"__kovraModule", "Event"}, {"message", std::move(message)}});
  }

  // A failure script passes the text as a JSON string to the error callback. A success script
  // passes the dumped value to the ok callback.
  static std::string failure(const std::string& text) { return answer_script(error_id, json(text).dump()); }
  static std::string success(const json& value) { return answer_script(ok_id, value.dump()); }
  // The value a success answer script hands to the page.
  static json answered(const std::string& script) {
    // The value is taken from between window['_111']( and the next ')'. That works for the numeric
    // listener ids this is used for. When there is no success call, a string value comes back, so
    // comparisons fail visibly.
    const std::string call = "window['_" + std::to_string(ok_id) + "'](";
    const auto at = script.find(call);
    if (at == std::string::npos) return "not a success answer";
    const auto start = at + call.size();
    return json::parse(script.substr(start, script.find(')', start) - start));
  }

  Config config;
  FakeShell shell;
  FakeSystem system;
  // The pool has two worker threads. Event messages run there, off the main thread (see
  // EachPieceRunsOnItsThread).
  WorkerPool pool{2};
  WindowRegistry windows;
  FakeNativeWindow* page = nullptr;
  Window* window = nullptr;
  std::vector<std::string> diagnostics;
  std::vector<std::thread::id> diagnostic_threads;
  std::vector<std::string> commands;
  std::vector<std::thread::id> command_threads;
  // bridge is declared after the services and windows it refers to, so it is destroyed before
  // them.
  std::unique_ptr<Bridge> bridge;
  std::string key;
};

TEST_F(BridgeTest, MakesATwentyCharacterKeyAndFailsWithoutRandomBytes) {
  // The key is written into page scripts, so it must hold no quote or backslash. When random bytes
  // fail, create returns an error instead of a bridge.
  EXPECT_EQ(key.size(), 20u);
  EXPECT_EQ(key.find_first_of("'\"\\"), std::string::npos);
  FakeSystem broken;
  broken.random_works = false;
  auto none = Bridge::create(BridgeServices{config, shell, broken, pool, windows, {}}, {});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text, "failed to generate invoke key");
}

TEST_F(BridgeTest, DropsCallsWithoutTheRightKey) {
  // A null key and a missing key get the same diagnostic. A wrong 20-character key and the real
  // key with one extra character get the other. No line may echo the real key, and no call reaches
  // the handler or the page.
  post({{"cmd", "x"}, {"__KOVRA_INVOKE_KEY__", nullptr}});
  json no_key = {{"cmd", "x"}, {"callback", 1}, {"error", 2}};
  bridge->on_page_message(*window, no_key.dump());
  post({{"cmd", "x"}, {"__KOVRA_INVOKE_KEY__", "AAAAAAAAAAAAAAAAAAAA"}});
  post({{"cmd", "x"}, {"__KOVRA_INVOKE_KEY__", key + "x"}});
  EXPECT_EQ(diagnostics, (std::vector<std::string>{"received ipc message without a __KOVRA_INVOKE_KEY__",
                                                   "received ipc message without a __KOVRA_INVOKE_KEY__",
                                                   "bad __KOVRA_INVOKE_KEY__ value received in ipc message",
                                                   "bad __KOVRA_INVOKE_KEY__ value received in ipc message"}));
  for (const std::string& line : diagnostics) EXPECT_EQ(line.find(key), std::string::npos);
  EXPECT_TRUE(page->scripts.empty());
  EXPECT_TRUE(commands.empty());
}

TEST_F(BridgeTest, ReportsBadEnvelopesOnlyOnTheConsole) {
  // Text that is not JSON is reported only on the page's console. It gets no callback answer and
  // no diagnostic.
  bridge->on_page_message(*window, "{oops");
  ASSERT_EQ(page->scripts.size(), 1u);
  EXPECT_EQ(page->scripts[0].rfind("console.error(\"JSON error: ", 0), 0u) << page->scripts[0];
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(BridgeTest, ATextOfSeveralMessagesIsHandledAsEachAlone) {
  const auto envelope = [&](const std::string& cmd, const std::string& with_key) {
    return json{{"cmd", cmd}, {"callback", ok_id}, {"error", error_id}, {"__KOVRA_INVOKE_KEY__", with_key}}.dump();
  };
  // Every message in the text is led by the separator. The empty piece between the two adjacent
  // separators is reported on the console like {oops. The wrong key goes only to diagnostics, and
  // both good calls still run, in order.
  const std::string sep(1, page_message_separator);
  bridge->on_page_message(*window, sep + envelope("first", key) + sep + envelope("wrong", "AAAAAAAAAAAAAAAAAAAA") + sep +
                                       "{oops" + sep + sep + envelope("second", key));
  ASSERT_TRUE(wait_for_scripts(4));
  EXPECT_EQ(commands, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(diagnostics, std::vector<std::string>{"bad __KOVRA_INVOKE_KEY__ value received in ipc message"});
  ASSERT_EQ(page->scripts.size(), 4u);  // an answer, two unreadable texts (one empty), an answer
  EXPECT_EQ(page->scripts[0], success("done"));
  EXPECT_EQ(page->scripts[1].rfind("console.error(\"JSON error: ", 0), 0u) << page->scripts[1];
  EXPECT_EQ(page->scripts[2].rfind("console.error(\"JSON error: ", 0), 0u) << page->scripts[2];
  EXPECT_EQ(page->scripts[3], success("done"));
}

TEST_F(BridgeTest, ATextOfMoreMessagesThanThePageSendsIsDroppedWhole) {
  const std::string sep(1, page_message_separator);
  const std::string call =
      json{{"cmd", "c"}, {"callback", ok_id}, {"error", error_id}, {"__KOVRA_INVOKE_KEY__", key}}.dump();
  std::string text;
  // Exactly max_messages_per_page_text messages are accepted, and all of them run.
  for (std::size_t i = 0; i < max_messages_per_page_text; ++i) text += sep + call;
  bridge->on_page_message(*window, text);
  EXPECT_EQ(commands.size(), max_messages_per_page_text);

  commands.clear();
  // One message over the limit, or a text of nothing but separators, is refused whole. No command
  // runs, no console error appears, and each text gets one diagnostic.
  bridge->on_page_message(*window, text + sep + call);
  bridge->on_page_message(*window, std::string(100000, page_message_separator));
  // Pending main-thread work is drained first, so any answer would have reached the page before
  // the checks.
  while (shell.run_pending()) {
  }
  EXPECT_TRUE(commands.empty());
  for (const auto& script : page->scripts) EXPECT_EQ(script.find("console.error"), std::string::npos);
  EXPECT_EQ(diagnostics, std::vector<std::string>(2, "page message with more than 32 messages in one text ignored"));
}

TEST_F(BridgeTest, UnpairedSurrogatesInAMessageDoNotLoseTheCall) {
  const std::string text = R"({"cmd":"c\ud800","callback":111,"error":222,"__KOVRA_INVOKE_KEY__":")" + key + R"("})";
  bridge->on_page_message(*window, text);
  ASSERT_TRUE(wait_for_scripts(1));
  EXPECT_EQ(commands, std::vector<std::string>{"c\xef\xbf\xbd"});
  EXPECT_EQ(page->scripts[0], success("done"));
}

TEST_F(BridgeTest, CallsBeyondTheLimitInFlightAreRefusedUntilOnesAreAnswered) {
  std::vector<PageCall> held;
  // This handler keeps every call unanswered, so each call stays in flight.
  bridge = Bridge::create(BridgeServices{config, shell, system, pool, windows, {}},
                          [&held](PageCall call) { held.push_back(std::move(call)); })
               .value();
  key = invoke_key_from_scripts();
  // These calls fill the window's in-flight limit. The next call is refused through the error
  // callback with too_many_calls_text and never reaches the handler.
  for (std::size_t i = 0; i < max_calls_in_flight_per_window; ++i) post({{"cmd", "hold"}});
  EXPECT_EQ(held.size(), max_calls_in_flight_per_window);
  post({{"cmd", "hold"}});
  ASSERT_TRUE(wait_for_scripts(1));
  EXPECT_EQ(page->scripts.back(), failure(too_many_calls_text()));

  held.front().answer.resolve("first");  // an answered call and a dropped one make room for two
  held.pop_back();
  ASSERT_TRUE(wait_for_scripts(2));
  EXPECT_EQ(page->scripts.back(), success("first"));
  // held still lists the answered call, so after two more calls it has limit + 1 entries while
  // exactly limit calls are in flight. The third call is refused again.
  post({{"cmd", "hold"}});
  post({{"cmd", "hold"}});
  EXPECT_EQ(held.size(), max_calls_in_flight_per_window + 1);
  post({{"cmd", "hold"}});
  ASSERT_TRUE(wait_for_scripts(3));
  EXPECT_EQ(page->scripts.back(), failure(too_many_calls_text()));
  held.clear();
}

TEST_F(BridgeTest, RoutesByOriginAndDestination) {
  const std::string see =
      ". See " + std::string(remote_access_config_doc) + " and " + std::string(remote_access_api_doc);
  struct Case {
    const char* url;
    bool command_runs;
    std::string builtin;  // answer to a built-in facility call
    std::string plugin;   // answer to an extension call
    std::string refusal;  // for refused pages: the answer to every call
  };
  const std::string app_off = not_enabled_text("App");
  const std::string scope(not_allowed_by_scope);
  // Only https on the app host, on any path or port, or on the apex domain may use the bridge, and
  // commands run there. On those pages the App group is not enabled. Plugins are refused by scope
  // except on the app host's default port, where ext is simply not found. A subdomain, plain http,
  // an IP address or a foreign host gets the scope refusal for every call.
  const Case cases[] = {
      {"https://app.example.com/any/path?x=1", true, app_off, "plugin ext not found", ""},
      {"https://app.example.com:8443/", true, app_off, scope, ""},
      {"https://example.com/", true, app_off, scope, ""},
      {"https://sub.example.com/", false, "", "", "Scope not defined for URL `https://sub.example.com/`" + see},
      {"http://app.example.com/", false, "", "", "Scope not defined for URL `http://app.example.com/`" + see},
      {"https://127.0.0.2/", false, "", "", "Scope not defined for URL `https://127.0.0.2/`" + see},
      {"https://foreign.test/", false, "", "", "Scope not defined for URL `https://foreign.test/`" + see},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    page->set_url(c.url);
    page->scripts.clear();
    commands.clear();
    post({{"cmd", "do_thing"}});
    post({{"cmd", "kovra"}, {"__kovraModule", "App"}, {"message", {{"cmd", "getAppName"}}}});
    post({{"cmd", "plugin:ext|run"}});
    // All three answers arrive during the posts themselves, without running pending work.
    ASSERT_EQ(page->scripts.size(), 3u);
    if (c.command_runs) {
      EXPECT_EQ(commands, std::vector<std::string>{"do_thing"});
      EXPECT_EQ(page->scripts[0], success("done"));
      EXPECT_EQ(page->scripts[1], failure(c.builtin));
      EXPECT_EQ(page->scripts[2], failure(c.plugin));
    } else {
      EXPECT_TRUE(commands.empty());
      for (const std::string& script : page->scripts) EXPECT_EQ(script, failure(c.refusal));
    }
  }
}

TEST_F(BridgeTest, PageLoadNoticeIsNeverAnswered) {
  page->set_url("https://foreign.test/");
  // Even from a page the policy refuses, __initialized gets no answer at all, not even a refusal.
  post({{"cmd", "__initialized"}, {"url", "https://foreign.test/"}});
  EXPECT_TRUE(page->scripts.empty());
}

TEST_F(BridgeTest, SerialisationFailuresGoToTheErrorCallback) {
  bridge = Bridge::create(BridgeServices{config, shell, system, pool, windows, {}},
                          [](PageCall call) { call.answer.resolve(std::string("bad \xff utf-8")); })
               .value();
  key = invoke_key_from_scripts();
  post({{"cmd", "x"}});
  ASSERT_EQ(page->scripts.size(), 1u);
  EXPECT_NE(page->scripts[0].find("window['_222']"), std::string::npos);
  EXPECT_NE(page->scripts[0].find("invalid UTF-8"), std::string::npos);
}

TEST_F(BridgeTest, EventMessagesListenEmitAndUnlisten) {
  std::atomic<int> heard{0};
  std::optional<std::string> heard_payload;
  // This native listener is for every window, because its label is nullopt. It receives the
  // payload as compact JSON text, or an empty optional when the emit carries none.
  bridge->listen("demo:ping", std::nullopt, [&](const std::optional<std::string>& payload) {
    heard_payload = payload;
    ++heard;
  });

  // The page's listen gives two scripts. The first registers window['_77'] in the page's registry,
  // and the second answers the call.
  event_call({{"cmd", "listen"}, {"event", "demo:ping"}, {"windowLabel", nullptr}, {"handler", 77}});
  ASSERT_TRUE(wait_for_scripts(2));
  EXPECT_NE(page->scripts[0].find("registry['demo:ping'].push({ id: "), std::string::npos);
  EXPECT_NE(page->scripts[0].find("handler: window['_77']"), std::string::npos);
  // The first window['_ reference in the answer is the ok callback, so the listen succeeded.
  EXPECT_EQ(page->scripts[1].find("window['_111']"), page->scripts[1].find("window['_"));

  // The page's emit reaches the native listener and, through a delivery script naming window main,
  // the page itself. With the answer that makes four scripts.
  event_call({{"cmd", "emit"}, {"event", "demo:ping"}, {"payload", {{"n", 1}}}});
  ASSERT_TRUE(wait_for_scripts(4));
  EXPECT_EQ(heard.load(), 1);
  EXPECT_EQ(heard_payload, R"({"n":1})");
  EXPECT_NE(page->scripts[2].find(R"(fn({event: "demo:ping", windowLabel: "main", payload: {"n":1}}))"),
            std::string::npos);

  event_call({{"cmd", "emit"}, {"event", "demo:ping"}});
  ASSERT_TRUE(wait_for_scripts(6));
  EXPECT_EQ(heard.load(), 2);
  EXPECT_FALSE(heard_payload.has_value());

  event_call({{"cmd", "unlisten"}, {"event", "demo:ping"}, {"eventId", 5}});
  ASSERT_TRUE(wait_for_scripts(8));
  // Unlisten sends the page a script that removes listener 5, then answers null.
  EXPECT_NE(page->scripts[6].find("listener.id === 5"), std::string::npos);
  EXPECT_EQ(page->scripts[7], success(nullptr));
}

TEST_F(BridgeTest, EventMessagesRefuseBadNamesAndFields) {
  struct Case {
    json message;
    std::string answer;
  };
  // Names and labels accept only letters, digits, -, /, : and _. A missing handler, a string id,
  // an id of 4294967296 (2^32, one past the u32 maximum) and an unknown cmd each get a parse error
  // naming the problem.
  const Case cases[] = {
      {{{"cmd", "listen"}, {"event", "a b"}, {"handler", 1}},
       "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {{{"cmd", "emit"}, {"event", "ok"}, {"windowLabel", "x y"}},
       "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {{{"cmd", "listen"}, {"event", "ok"}}, "missing field `handler`"},
      {{{"cmd", "unlisten"}, {"event", "ok"}, {"eventId", "1"}}, "invalid type: string \"1\", expected u32"},
      {{{"cmd", "unlisten"}, {"event", "ok"}, {"eventId", 4294967296}},
       "invalid value: integer `4294967296`, expected u32"},
      // A line feed at the end would break the registering script while the call succeeds.
      {{{"cmd", "listen"}, {"event", "x\n"}, {"windowLabel", nullptr}, {"handler", 1}},
       "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {{{"cmd", "listen"}, {"event", "x"}, {"windowLabel", "main\n"}, {"handler", 1}},
       "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {{{"cmd", "shout"}, {"event", "ok"}}, "unknown variant `shout`, expected one of `listen`, `unlisten`, `emit`"},
  };
  std::size_t expected = 0;
  for (const Case& c : cases) {
    post({{"cmd", "kovra"}, {"__kovraModule", "Event"}, {"message", c.message}});
    // Each refused call adds exactly one script, so the expected count rises by one per case.
    ASSERT_TRUE(wait_for_scripts(++expected));
    EXPECT_EQ(page->scripts.back(), failure(c.answer)) << c.message.dump();
  }
}

TEST_F(BridgeTest, WindowEventsReachOnlyListeningPagesAndCloseListenersVeto) {
  WindowEvent resized;
  resized.kind = WindowEventKind::resized;
  resized.width = 10;
  resized.height = 20;
  bridge->on_window_event(*window, resized);
  // Before any page listens, a resize produces no script.
  EXPECT_TRUE(page->scripts.empty());

  const auto listen = [&](const char* event, json label) {
    post({{"cmd", "kovra"},
          {"__kovraModule", "Event"},
          {"message", {{"cmd", "listen"}, {"event", event}, {"windowLabel", label}, {"handler", 9}}}});
  };
  listen("kovra://resize", nullptr);
  listen("kovra://close-requested", nullptr);
  // Each listen gives a registration script and an answer, which makes four scripts.
  ASSERT_TRUE(wait_for_scripts(4));

  bridge->on_window_event(*window, resized);
  ASSERT_EQ(page->scripts.size(), 5u);
  // The resize reaches the page with the width and height as its JSON payload.
  EXPECT_NE(page->scripts[4].find(R"(payload: {"height":20,"width":10})"), std::string::npos);

  WindowEvent close;
  close.kind = WindowEventKind::close_requested;
  bridge->on_window_event(*window, close);
  EXPECT_FALSE(close.vetoed());  // a global listener only hears

  // A listener for this window's own label is what makes the close request vetoed.
  listen("kovra://close-requested", "main");
  ASSERT_TRUE(wait_for_scripts(8));
  WindowEvent close_again;
  close_again.kind = WindowEventKind::close_requested;
  bridge->on_window_event(*window, close_again);
  EXPECT_TRUE(close_again.vetoed());
}

TEST_F(BridgeTest, UnlistenRemovesOnlyTheListenerOfItsExactId) {
  event_call({{"cmd", "listen"}, {"event", "kovra://close-requested"}, {"windowLabel", "main"}, {"handler", 9}});
  ASSERT_TRUE(wait_for_scripts(2));
  // The listen answer carries the id the bridge gave the listener, read back through answered().
  const std::uint64_t id = answered(page->scripts[1]).get<std::uint64_t>();
  const auto close_is_vetoed = [&] {
    WindowEvent close;
    close.kind = WindowEventKind::close_requested;
    bridge->on_window_event(*window, close);
    return close.vetoed();
  };
  ASSERT_TRUE(close_is_vetoed());

  // An id that agrees with the listener's in its low 32 bits names another listener.
  const std::uint64_t wider = id + (std::uint64_t{1} << 32);
  // The wider id does not fit in u32 and is refused as a parse error, so it never lands on the
  // real listener. That listener still vetoes the close.
  event_call({{"cmd", "unlisten"}, {"event", "kovra://close-requested"}, {"eventId", wider}});
  ASSERT_TRUE(wait_for_scripts(4));  // the close event's delivery and the answer
  EXPECT_EQ(page->scripts.back(),
            failure("invalid value: integer `" + std::to_string(wider) + "`, expected u32"));
  EXPECT_TRUE(close_is_vetoed());

  event_call({{"cmd", "unlisten"}, {"event", "kovra://close-requested"}, {"eventId", id}});
  ASSERT_TRUE(wait_for_scripts(7));  // the page's unlisten script and the answer
  EXPECT_EQ(page->scripts.back(), success(nullptr));
  // Removing the exact id leaves nothing to veto the close.
  EXPECT_FALSE(close_is_vetoed());
}

// A nullopt label means any window, and an empty label is a label of its own that matches nothing
// else. has_listener matches either kind of entry, while has_label_listener matches only labelled
// ones.
TEST(PageListenerRecord, KeepsLabelsApartAndHoldsAtMostTheLimit) {
  PageListenerRecord record;
  ASSERT_TRUE(record.add("main", std::nullopt, "e", 1));
  ASSERT_TRUE(record.add("main", std::string(), "e", 2));  // the empty label is a label
  ASSERT_TRUE(record.add("main", std::string("w"), "f", 3));
  EXPECT_TRUE(record.has_listener("main", "e", "any"));
  EXPECT_FALSE(record.has_label_listener("main", "e", "any"));
  EXPECT_TRUE(record.has_label_listener("main", "e", ""));
  EXPECT_TRUE(record.has_listener("main", "f", "w"));
  EXPECT_FALSE(record.has_listener("main", "f", "v"));
  EXPECT_FALSE(record.has_listener("other", "e", "any"));
  // Removing id 1 leaves only the listener labelled "", so any other label no longer matches.
  record.remove("main", "e", 1);
  EXPECT_FALSE(record.has_listener("main", "e", "any"));
  EXPECT_TRUE(record.has_listener("main", "e", ""));
  record.remove("main", "f", 2);  // the id is registered for another event
  EXPECT_TRUE(record.has_label_listener("main", "e", ""));

  // Two are in; fill up to the limit, then only a removal makes room.
  for (std::uint32_t id = 10; id < max_page_listeners_per_window + 8; ++id) {
    ASSERT_TRUE(record.add("main", std::nullopt, "g", id));
  }
  // Ids 10 through limit+7 add limit-2 listeners. With ids 2 and 3 still in, that makes exactly
  // the limit, so one more add fails.
  EXPECT_FALSE(record.add("main", std::nullopt, "h", 5));
  EXPECT_TRUE(record.add("second", std::nullopt, "h", 5));  // the limit is per window
  record.remove("main", "g", 10);
  // Removing id 10 frees one place, which h 5 takes, and the add after it fails again.
  EXPECT_TRUE(record.add("main", std::nullopt, "h", 5));
  EXPECT_FALSE(record.add("main", std::nullopt, "h", 6));
}

TEST_F(BridgeTest, PagesThatMayNotUseTheBridgeHearNoEvents) {
  // The second window, other, sits at an allowed app URL so it keeps hearing events.
  auto other_native = std::make_unique<FakeNativeWindow>("https://app.example.com/other");
  FakeNativeWindow* other = other_native.get();
  Window& other_window = windows.add(std::make_unique<Window>("other", std::move(other_native)));
  event_call({{"cmd", "listen"}, {"event", "kovra://resize"}, {"windowLabel", nullptr}, {"handler", 9}});
  event_call({{"cmd", "listen"}, {"event", "demo:news"}, {"windowLabel", nullptr}, {"handler", 9}});
  ASSERT_TRUE(wait_for_scripts(4));

  // The window's record outlives the navigation to a page the policy refuses.
  page->set_url("https://foreign.test/");
  page->scripts.clear();
  const auto before = other->scripts.size();
  WindowEvent resized;
  resized.kind = WindowEventKind::resized;
  bridge->on_window_event(*window, resized);
  WindowEvent dropped;
  dropped.kind = WindowEventKind::file_drop;
  // A dropped path, like the broadcast and the emit targeted at main, must be withheld from the
  // refused page.
  dropped.paths = {"/home/someone/secret.pdf"};
  bridge->on_window_event(*window, dropped);
  bridge->emit("demo:news", 1);
  bridge->emit("demo:news", 2, std::string("main"));
  bridge->on_page_message(other_window, json({{"cmd", "kovra"},
                                              {"callback", 1},
                                              {"error", 2},
                                              {"__KOVRA_INVOKE_KEY__", key},
                                              {"__kovraModule", "Event"},
                                              {"message", {{"cmd", "emit"}, {"event", "demo:news"}}}})
                                            .dump());
  // This waits for the other window's three scripts, bounded the same way as wait_for_scripts.
  for (int i = 0; i < 400 && other->scripts.size() < before + 3; ++i) {
    if (!shell.run_pending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The refused page got nothing: no resize, no drop, no broadcast and no targeted emit.
  EXPECT_TRUE(page->scripts.empty()) << page->scripts.front();
  EXPECT_EQ(other->scripts.size(), before + 3);  // the broadcast, the page's emit and its answer

  // Back on an allowed URL the same record serves again, so the resize listener registered earlier
  // hears once more.
  page->set_url("https://app.example.com/back");
  bridge->on_window_event(*window, resized);
  EXPECT_EQ(page->scripts.size(), 1u);
}

TEST_F(BridgeTest, DeliveriesArriveInTheOrderTheyWereSent) {
  // Event names are collected in the order their scripts reached the page.
  const auto delivered_order = [&] {
    std::vector<std::string> events;
    for (const std::string& script : page->scripts) {
      for (const char* name : {"demo:first", "demo:second", "demo:third"}) {
        if (script.find(name) != std::string::npos) events.emplace_back(name);
      }
    }
    return events;
  };
  const std::vector<std::string> expected = {"demo:first", "demo:second", "demo:third"};
  const auto send = [&] {
    bridge->emit("demo:first", 1);
    bridge->emit("demo:second", 2, std::string("main"));
    bridge->emit("demo:third", 3);
  };

  send();  // on the main thread
  // One run of pending work delivers all three in the order they were emitted, whether broadcast
  // or targeted.
  shell.run_pending();
  EXPECT_EQ(delivered_order(), expected);

  page->scripts.clear();
  // The deliveries keep the order they were sent even when a pool thread emits them.
  pool.spawn(send);  // from a worker
  ASSERT_TRUE(wait_for_scripts(3));
  EXPECT_EQ(delivered_order(), expected);
}

// While the page runs one script, answers and events wait and then reach it in one evaluation, in
// the order they were sent; each call is answered once.
TEST_F(BridgeTest, WhatBecomesReadyDuringAnEvaluationGoesTogetherInOrder) {
  // The fake page holds each evaluation open until finish_script, so anything that becomes ready
  // meanwhile has to wait.
  page->hold_completions = true;
  const auto call = [&](std::uint64_t id) {
    json envelope = {{"cmd", "do_thing"}, {"callback", id}, {"error", id + 1}, {"__KOVRA_INVOKE_KEY__", key}};
    bridge->on_page_message(*window, envelope.dump());
  };
  call(10);
  call(20);
  bridge->emit("demo:between", 1);
  call(30);
  call(30);  // the page may reuse an id: still one answer per call
  ASSERT_EQ(page->scripts.size(), 1u);
  // Only the first answer is evaluated at once. Everything after it waits for that evaluation to
  // finish.
  EXPECT_EQ(page->scripts[0], answer_script(10, "\"done\""));

  // Finishing it sends the rest as one script: answer 20, the event, then two answers for 30 and
  // no third.
  ASSERT_TRUE(page->finish_script());
  ASSERT_EQ(page->scripts.size(), 2u);
  const std::string& batch = page->scripts[1];
  const auto second = batch.find(answer_script(20, "\"done\""));
  const auto event = batch.find("demo:between");
  const auto third = batch.find(answer_script(30, "\"done\""));
  const auto fourth = batch.find(answer_script(30, "\"done\""), third + 1);
  ASSERT_NE(fourth, std::string::npos) << batch;
  EXPECT_TRUE(second < event && event < third) << batch;
  EXPECT_EQ(batch.find(answer_script(30, "\"done\""), fourth + 1), std::string::npos);
  // All four calls reached the handler even though their answers were held back.
  EXPECT_EQ(commands.size(), 4u);
  ASSERT_TRUE(page->finish_script());
  // Finishing the batch leaves nothing pending, so a third finish has nothing to complete.
  EXPECT_FALSE(page->finish_script());
}

TEST_F(BridgeTest, EachPieceRunsOnItsThread) {
  std::vector<std::thread::id> listener_threads;
  std::mutex listener_lock;  // guards listener_threads
  bridge->listen("demo:where", std::nullopt, [&](const std::optional<std::string>&) {
    // The listener runs off the main thread, so its records are taken under the lock.
    const std::lock_guard lock(listener_lock);
    listener_threads.push_back(std::this_thread::get_id());
  });
  post({{"cmd", "do_thing"}});
  // The wrong key produces a diagnostic and no answer.
  post({{"cmd", "x"}, {"__KOVRA_INVOKE_KEY__", "AAAAAAAAAAAAAAAAAAAA"}});
  event_call({{"cmd", "emit"}, {"event", "demo:where"}});
  event_call({{"cmd", "listen"}, {"event", "demo:where"}, {"windowLabel", nullptr}, {"handler", 9}});
  ASSERT_TRUE(wait_for_scripts(5));  // the command's answer, the delivery and three Event answers

  const auto main = std::this_thread::get_id();
  EXPECT_EQ(command_threads, std::vector<std::thread::id>{main});
  EXPECT_EQ(diagnostic_threads, std::vector<std::thread::id>{main});  // the key check
  {
    const std::lock_guard lock(listener_lock);
    ASSERT_EQ(listener_threads.size(), 1u);
    EXPECT_NE(listener_threads[0], main);  // Event messages run on the pool
  }
  // Every script the page evaluates runs on the main thread, whichever thread produced it.
  for (std::thread::id thread : page->script_threads) EXPECT_EQ(thread, main);
}

TEST_F(BridgeTest, DeeplyNestedMessagesAreUnreadable) {
  std::atomic<int> heard{0};
  bridge->listen("demo:deep", std::nullopt, [&](const std::optional<std::string>&) { ++heard; });
  // This builds an Event emit whose payload is payload_levels nested empty arrays.
  const auto emit_nested = [&](std::size_t payload_levels) {
    bridge->on_page_message(
        *window, R"({"cmd":"kovra","callback":111,"error":222,"__kovraModule":"Event","__KOVRA_INVOKE_KEY__":")" +
                     key + R"(","message":{"cmd":"emit","event":"demo:deep","payload":)" +
                     std::string(payload_levels, '[') + std::string(payload_levels, ']') + "}}");
  };
  // 100000 levels are refused at reading time with a console error naming the depth limit.
  emit_nested(100'000);
  ASSERT_EQ(page->scripts.size(), 1u);
  EXPECT_EQ(page->scripts[0], R"(console.error("JSON error: nesting deeper than 128 levels"))");

  emit_nested(max_page_message_depth - 2);  // the envelope and the message are two levels
  // Just within the limit the emit goes through: the native listener hears it and the call is
  // answered null.
  ASSERT_TRUE(wait_for_scripts(3));
  EXPECT_EQ(heard.load(), 1);
  EXPECT_EQ(page->scripts[2], success(nullptr));
}

TEST_F(BridgeTest, OversizedMessagesAreUnreadableWhateverTheyCarry) {
  // The padding alone is max_page_message_bytes, so the whole text is over the limit. It is
  // refused before its key is looked at, so the missing key causes no diagnostic.
  const std::string text =
      R"({"cmd":"x","callback":1,"error":2,"pad":")" + std::string(max_page_message_bytes, 'a') + R"("})";
  bridge->on_page_message(*window, text);
  ASSERT_EQ(page->scripts.size(), 1u);
  // The console error gives the real size and the limit of 33554432 bytes, which is 32 MiB.
  EXPECT_EQ(page->scripts[0], "console.error(\"JSON error: message of " + std::to_string(text.size()) +
                                  " bytes is longer than the limit of 33554432 bytes\")");
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(BridgeTest, UnansweredGroupsAreRefusedByName) {
  // Fs is a known group that is not enabled. a`b is an unknown name and is refused with the list
  // of groups the bridge knows.
  post({{"cmd", "kovra"}, {"__kovraModule", "Fs"}, {"message", {{"cmd", "exists"}}}});
  post({{"cmd", "kovra"}, {"__kovraModule", "a`b"}, {"message", {{"cmd", "x"}}}});
  ASSERT_EQ(page->scripts.size(), 2u);
  EXPECT_EQ(page->scripts[0], failure(not_enabled_text("Fs")));
  EXPECT_EQ(page->scripts[1], failure("unknown variant `a`b`, expected one of `App`, `Window`, `Shell`, `Event`, "
                                      "`Dialog`, `Notification`, `Http`"));
}

TEST_F(BridgeTest, DroppedFilesJoinTheAllowance) {
  WindowEvent drop;
  drop.kind = WindowEventKind::file_drop;
  drop.paths = {"/tmp/orvalia-dropped.txt"};
  // A path is not allowed until a drop on the window adds it to the policy's file allowance.
  EXPECT_FALSE(bridge->policy().check_file("/tmp/orvalia-dropped.txt"));
  bridge->on_window_event(*window, drop);
  EXPECT_TRUE(bridge->policy().check_file("/tmp/orvalia-dropped.txt"));
}

}  // namespace
}  // namespace orvalia
