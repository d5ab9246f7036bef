// Many threads at once on what the main thread, the shared pool and native code share: the pool
// itself, the page and native listener records, the file allowance and the Http client table,
// both directly and through the bridge and the facilities as pages use them. The ThreadSanitizer
// build (preset "tsan") is where a data race among them shows; every build checks the outcomes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "bridge/answer_script.hpp"
#include "bridge/bridge.hpp"
#include "bridge/events.hpp"
#include "bridge/facilities/facilities.hpp"
#include "bridge/facilities/http_client_table.hpp"
#include "bridge/origin_policy.hpp"
#include "fake_http.hpp"
#include "fake_platform.hpp"
#include "main_thread_tasks.hpp"
#include "recording_programs.hpp"
#include "temp_folder.hpp"
#include "update/staging.hpp"

namespace orvalia {
namespace {

constexpr int thread_count = 6;

// Runs `body(index)` on `thread_count` threads started together, and waits for them.
template <class Body>
void on_threads(Body body) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < thread_count; ++i) {
    threads.emplace_back([&go, &body, i] {
      while (!go.load()) std::this_thread::yield();
      body(i);
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
}

TEST(ThreadStress, PoolRunsEveryTaskSpawnedFromManyThreadsAndFromItsOwnTasks) {
  constexpr int spawns = 2000;
  std::atomic<int> ran{0};
  {
    WorkerPool pool{4};
    on_threads([&](int) {
      for (int i = 0; i < spawns; ++i) {
        pool.spawn([&pool, &ran, i] {
          ++ran;
          if (i % 2 == 0) pool.spawn([&ran] { ++ran; });
        });
      }
    });
  }  // the destructor waits for every task, those spawned by tasks included
  EXPECT_EQ(ran.load(), thread_count * (spawns + spawns / 2));
}

TEST(ThreadStress, MainThreadTasksFromManyThreadsRunInEachThreadsOrderWithNoWakeUpLost) {
  constexpr int per_thread = 3000;
  MainThreadTasks tasks;
  std::atomic<int> wake_ups{0}, pushed{0};
  std::vector<std::vector<int>> seen(thread_count);  // touched by the running thread only
  int ran = 0;
  std::thread pushers([&] {
    on_threads([&](int thread) {
      for (int i = 0; i < per_thread; ++i) {
        if (tasks.push([&seen, &ran, thread, i] {
              seen[thread].push_back(i);
              ++ran;
            })) {
          ++wake_ups;
        }
        ++pushed;
      }
    });
  });
  // The loop runs only when woken, as a port's loop does; a run that leaves tasks comes back.
  int runs = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a lost wake-up
  for (bool come_back = false; ran < thread_count * per_thread && std::chrono::steady_clock::now() < give_up;) {
    if (come_back || wake_ups.load() > runs) {
      if (!come_back) ++runs;
      come_back = tasks.run_some();
    } else {
      std::this_thread::yield();
    }
  }
  pushers.join();
  EXPECT_EQ(ran, thread_count * per_thread);
  std::vector<int> in_order(per_thread);
  for (int i = 0; i < per_thread; ++i) in_order[i] = i;
  for (const auto& one : seen) EXPECT_EQ(one, in_order);
}

TEST(ThreadStress, HttpClientTableNeverGivesOneIdToTwoLiveClients) {
  testing::FakeSystem system;  // its random bytes repeat soon, so ids are drawn again often
  HttpClientTable table;
  std::atomic<int> mixed_up{0}, refused{0};
  on_threads([&](int thread) {
    const HttpClientSettings mine{static_cast<unsigned>(thread), std::chrono::milliseconds(thread)};
    for (int i = 0; i < 400; ++i) {
      const auto id = table.add(mine, system);
      if (!id) {
        ++refused;
        continue;
      }
      for (int look = 0; look < 3; ++look) {
        const auto found = table.find(*id);
        if (!found || found->max_redirects != mine.max_redirects) ++mixed_up;
      }
      table.drop(*id);
    }
  });
  EXPECT_EQ(mixed_up.load(), 0);
  EXPECT_EQ(refused.load(), 0);
}

TEST(ThreadStress, ListenerRecordAndFileAllowanceHoldWhatEachThreadPutThere) {
  PageListenerRecord record;
  const Config& config = build_config();
  const auto policy = OriginPolicy::create(config).value();
  std::atomic<int> wrong{0};
  on_threads([&](int thread) {
    const std::string window = "w" + std::to_string(thread);
    const std::string other = "w" + std::to_string((thread + 1) % thread_count);
    const std::filesystem::path folder = std::filesystem::path("/dropped") / window;
    for (std::uint32_t id = 0; id < 300; ++id) {
      const std::string event = "e" + std::to_string(id % 7);
      record.add(window, id % 2 ? std::optional(window) : std::nullopt, event, id);
      if (!record.has_listener(window, event, window)) ++wrong;
      if (id % 2 && !record.has_label_listener(window, event, window)) ++wrong;
      (void)record.has_listener(other, event, other);  // a neighbour's record changes meanwhile
      record.remove(window, event, id);
      if (record.has_listener(window, event, window)) ++wrong;

      policy->allow_path(folder / std::to_string(id), id % 3 == 0);
      const std::filesystem::path file = id % 3 == 0 ? folder / std::to_string(id) / "f" : folder / std::to_string(id);
      if (!policy->check_file(file)) ++wrong;
      (void)policy->check_file(std::filesystem::path("/dropped") / other / "0");
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

// The bridge and the facilities on a shared pool, the test thread being the main thread: it posts
// page calls (Event listens, unlistens and emits, Http clients made, used and dropped, App and
// application commands), reloads the page now and then and takes file drops, while other threads
// listen natively, emit and allow files. Every call must be answered exactly once.
class BridgeStress : public ::testing::Test {
 protected:
  void SetUp() override {
    auto native = std::make_unique<testing::FakeNativeWindow>(config.app_url);
    page = native.get();
    window = &windows.add(std::make_unique<Window>("main", std::move(native)));
    http.scripts[data_url] = testing::answer(200, R"({"ok":true})", {{"Content-Type", "application/json"}});
    {
      std::ofstream out(folder.path() / "upload.txt");
      out << "a file dropped on the window";
    }
    bridge = Bridge::create(
                 BridgeServices{config, shell, system, *pool, windows, [](std::string_view) {}},
                 [](PageCall call) { call.answer.resolve(call.command); },
                 [this](PageCall call, const std::string& group) { facilities->handle(std::move(call), group); })
                 .value();
    facilities = std::make_unique<Facilities>(FacilityServices{
        config, bridge->policy(), shell, windows, system, *pool, &programs, &http,
        [](const std::string&, const std::string&) { return Status::success(); }, 64 * 1024});
    key = testing::invoke_key_in(bridge->document_scripts("main").at(2));
  }

  // Posts one call on the main thread; its answer goes to callback `id` or `id + 1`.
  void post(json envelope) {
    const std::uint64_t id = next_id;
    next_id += 2;
    envelope["callback"] = id;
    envelope["error"] = id + 1;
    envelope["__KOVRA_INVOKE_KEY__"] = key;
    expected.push_back(id);
    bridge->on_page_message(*window, envelope.dump());
  }
  void post_facility(const std::string& group, json message) {
    post({{"cmd", "kovra"}, {"__kovraModule", group}, {"message", std::move(message)}});
  }

  // Main-thread work, and what the page was sent: answers counted by callback, and the Http
  // clients made, each used for one request and dropped once that request is answered.
  void run_main() {
    shell.run_pending();
    for (std::string& script : page->scripts) {
      constexpr std::string_view head = "window['_";
      if (script.rfind(head, 0) != 0) continue;
      const std::uint64_t callback = std::stoull(script.substr(head.size()));
      const std::uint64_t call = callback & ~std::uint64_t{1};
      ++answers[call];
      if (created_clients.erase(callback)) {
        const std::string value = script.substr(script.find("](") + 2);
        const auto client = static_cast<std::uint32_t>(std::stoul(value));
        requests_in_flight[next_id] = client;
        post_facility("Http", {{"cmd", "httpRequest"},
                               {"client", client},
                               {"options",
                                {{"method", "POST"},
                                 {"url", data_url},
                                 {"body", {{"type", "Form"}, {"payload", {{"f", {{"file", upload()}}}}}}}}}});
      } else if (const auto request = requests_in_flight.find(call); request != requests_in_flight.end()) {
        drops_in_flight.insert(next_id);
        post_facility("Http", {{"cmd", "dropClient"}, {"client", request->second}});
        requests_in_flight.erase(request);
      } else {
        drops_in_flight.erase(call);
      }
    }
    page->scripts.clear();
  }

  std::string upload() const { return utf8_of(folder.path() / "upload.txt"); }

  const Config& config = build_config();
  const std::string data_url = "https://" + config.app_host + "/data";
  testing::TempFolder folder;
  testing::FakeShell shell;
  testing::FakeSystem system;
  testing::RecordingProgramStarter programs;
  testing::FakeHttpClient http;
  WindowRegistry windows;
  testing::FakeNativeWindow* page = nullptr;
  Window* window = nullptr;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<Facilities> facilities;
  std::string key;
  std::uint64_t next_id = 1000;
  std::vector<std::uint64_t> expected;
  std::map<std::uint64_t, int> answers;  // by the call's success callback
  std::set<std::uint64_t> created_clients;  // success callbacks of createClient calls
  std::map<std::uint64_t, std::uint32_t> requests_in_flight;  // client by the request's success callback
  std::set<std::uint64_t> drops_in_flight;                     // success callbacks of dropClient calls
  int clients_made = 0;
  // Declared last, so joined first: no task outlives what it uses.
  std::optional<WorkerPool> pool{std::in_place, 4};
};

TEST_F(BridgeStress, AnswersEveryCallOnceWhileThreadsListenEmitAndAllowFiles) {
  std::atomic<int> pings_heard{0};
  bridge->listen("stress:ping", std::nullopt, [&](const std::optional<std::string>&) { ++pings_heard; });
  int pings_sent = 0;
  std::thread natives([&] {
    on_threads([&](int thread) {
      for (int i = 0; i < 300; ++i) {
        bridge->listen("stress:native" + std::to_string(i % 5), std::nullopt, [](const std::optional<std::string>&) {});
        bridge->emit("stress:native", {{"from", thread}, {"i", i}}, i % 2 ? std::optional<std::string>("main") : std::nullopt);
        bridge->policy().allow_path(folder.path() / ("t" + std::to_string(thread)), true);
        (void)bridge->policy().check_file(folder.path() / "upload.txt");
      }
    });
  });

  for (int i = 0; i < 300; ++i) {
    post_facility("Event", {{"cmd", "listen"}, {"event", "stress:ping"}, {"handler", i}});
    post_facility("Event", {{"cmd", "emit"}, {"event", "stress:ping"}, {"payload", i}});
    ++pings_sent;
    post_facility("Event", {{"cmd", "unlisten"}, {"event", "stress:ping"}, {"eventId", i}});
    // The fake's random bytes repeat after 64 ids, so few clients live at once: every id drawn for
    // a new one is then free within the draws the table makes.
    if (created_clients.size() + requests_in_flight.size() + drops_in_flight.size() < 8) {
      created_clients.insert(next_id);
      post_facility("Http", {{"cmd", "createClient"}});
      ++clients_made;
    }
    post_facility("App", {{"cmd", "getAppVersion"}});
    post({{"cmd", "load_sanctum_token"}});
    if (i % 25 == 0) {  // a file dropped on the window
      WindowEvent drop;
      drop.kind = WindowEventKind::file_drop;
      drop.paths = {upload()};
      bridge->on_window_event(*window, drop);
    }
    if (i % 50 == 0) {  // a reload through a page the policy refuses
      page->set_url("https://elsewhere.example.org/");
      post({{"cmd", "load_sanctum_token"}});
      page->set_url(config.app_url);
      (void)bridge->document_scripts("main");
      post({{"cmd", "__initialized"}});
      expected.pop_back();  // the page-load hook is not answered
    }
    run_main();
  }
  natives.join();

  // Bounded: every call answered, with the Http calls that answers started.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (answers.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
    run_main();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(answers.size(), expected.size());
  for (const std::uint64_t id : expected) EXPECT_EQ(answers[id], 1) << "call " << id;
  EXPECT_EQ(pings_heard.load(), pings_sent);
  EXPECT_TRUE(created_clients.empty());
  EXPECT_TRUE(requests_in_flight.empty());
  EXPECT_TRUE(drops_in_flight.empty());
  // Every request reached the client, its form reading the dropped file: the allowance made on the
  // main thread was seen by the workers.
  EXPECT_GT(clients_made, 0);
  EXPECT_EQ(http.requests().size(), static_cast<std::size_t>(clients_made));
}

}  // namespace
}  // namespace orvalia
