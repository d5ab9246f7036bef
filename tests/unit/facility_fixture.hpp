#pragma once
// The built-in facilities on recording fakes (a window "main" on the application's page, a program
// starter, a scripted HTTP client, a notifier), and calls made the way the bridge makes them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>

#include "bridge/facilities/facilities.hpp"
#include "bridge/origin_policy.hpp"
#include "fake_http.hpp"
#include "fake_platform.hpp"
#include "recording_programs.hpp"

namespace orvalia::testing {

// One call's answer, filled from whichever thread answers.
struct AnswerBox {
  std::mutex lock;  // guards the fields below
  std::condition_variable changed;
  int count = 0;
  bool success = false;
  json value;
};

struct Answer {
  bool success = false;
  json value;
  bool operator==(const Answer&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.success ? "ok " : "failure ") << a.value.dump();
  }
};

inline Answer ok(json value) { return {true, std::move(value)}; }
inline Answer failure(std::string text) { return {false, std::move(text)}; }

class FacilitiesTest : public ::testing::Test {
 protected:
  // The longest answer an Http response may make here: small, so that tests can pass it.
  static constexpr std::size_t http_answer_limit = 64 * 1024;

  FacilitiesTest() {
    auto native = std::make_unique<FakeNativeWindow>(config.app_url);
    page = native.get();
    windows.add(std::make_unique<Window>("main", std::move(native)));
  }

  // Hands the call to the facilities the way the bridge does; the answer lands in the box.
  std::shared_ptr<AnswerBox> send(const std::string& group, json args, const std::string& label = "main") {
    auto box = std::make_shared<AnswerBox>();
    AnswerChannel channel([box](bool success, std::string text) {
      const std::lock_guard guard(box->lock);
      ++box->count;
      box->success = success;
      box->value = json::parse(text);
      box->changed.notify_all();
    });
    facilities.handle(PageCall{label, "kovra", std::move(args), std::move(channel)}, group);
    return box;
  }

  // Runs main-thread work until the box is answered; bounded.
  bool answered(AnswerBox& box) {
    for (int i = 0; i < 400; ++i) {
      shell.run_pending();
      std::unique_lock guard(box.lock);
      if (box.changed.wait_for(guard, std::chrono::milliseconds(5), [&] { return box.count > 0; })) return true;
    }
    return false;
  }

  Answer call(const std::string& group, json message, const std::string& label = "main") {
    auto box = send(group, {{"message", std::move(message)}}, label);
    if (!answered(*box)) return failure("no answer");
    const std::lock_guard guard(box->lock);
    EXPECT_EQ(box->count, 1);
    return {box->success, box->value};
  }

  Answer manage(const std::string& type, std::optional<std::string> label = std::nullopt) {
    json data = {{"cmd", {{"type", type}}}};
    if (label) data["label"] = *label;
    return call("Window", {{"cmd", "manage"}, {"data", data}});
  }

  const Config& config = build_config();
  std::unique_ptr<OriginPolicy> policy = OriginPolicy::create(config).value();
  FakeShell shell;
  FakeSystem system;
  RecordingProgramStarter programs;
  FakeHttpClient http;
  WindowRegistry windows;
  FakeNativeWindow* page = nullptr;
  std::mutex notified_lock;  // guards notified
  std::vector<std::pair<std::string, std::string>> notified;
  Status notify_result;
  Facilities facilities{FacilityServices{config, *policy, shell, windows, system, pool, &programs, &http,
                                         [this](const std::string& title, const std::string& body) {
                                           const std::lock_guard guard(notified_lock);
                                           notified.emplace_back(title, body);
                                           return notify_result;
                                         },
                                         http_answer_limit}};
  // Declared last, so destroyed first: no task outlives what it uses.
  WorkerPool pool{2};
};

}  // namespace orvalia::testing
