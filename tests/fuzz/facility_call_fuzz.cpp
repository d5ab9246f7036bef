// Calls to the built-in facilities (App, Window, Shell, Dialog, Notification, Http) as the bridge
// hands them over, over recording fakes: the first byte picks the group, the rest is the JSON of
// the call's message. "@CLIENT@" in the text stands for the id of an Http client made beforehand.
// Every call is answered once, with JSON.
#include <future>

#include "bridge/facilities/facilities.hpp"
#include "bridge/origin_policy.hpp"
#include "fake_http.hpp"
#include "fake_platform.hpp"
#include "fuzz_input.hpp"
#include "recording_programs.hpp"

namespace {

using namespace orvalia;

constexpr const char* groups[] = {"App", "Window", "Shell", "Dialog", "Notification", "Http", "Event", "Fs"};

struct Services {
  Services() {
    auto native = std::make_unique<testing::FakeNativeWindow>(config.app_url);
    page = native.get();
    windows.add(std::make_unique<Window>("main", std::move(native)));
    script_http();
  }
  // Two addresses in the Http scope that answer; the rest fail as unreachable.
  void script_http() {
    const std::string data_url = "https://" + config.app_host + "/data";
    http.scripts[data_url] = testing::answer(200, R"({"items":[1,"two",null],"more":false})",
                                             {{"Content-Type", "application/json"}, {"X-Count", "3"}});
    http.scripts[data_url + "/bytes"] = testing::answer(200, std::string("\0\xff\xfe text", 8));
  }
  const Config& config = build_config();
  std::unique_ptr<OriginPolicy> policy = OriginPolicy::create(config).value();
  testing::FakeShell shell;
  testing::FakeSystem system;
  testing::RecordingProgramStarter programs;
  testing::FakeHttpClient http;
  WindowRegistry windows;
  testing::FakeNativeWindow* page = nullptr;
  std::unique_ptr<Facilities> facilities;
  std::string client;  // the id of the client made with the facilities, as JSON
  int inputs = 0;
  // Declared last, so joined first: no task outlives what it uses.
  WorkerPool pool{1};
};

// One set of facilities serves many inputs: what an input leaves behind (clients it made) is
// beyond the reach of later inputs, whose only known client id is the one made here; the
// facilities are renewed now and then to bound memory.
constexpr int inputs_per_facilities = 1 << 14;

// The one answer of a call, from whichever thread gives it.
struct AnswerCount {
  std::mutex lock;  // guards count and value
  int count = 0;
  json value;
};

AnswerChannel channel_into(AnswerCount& answer) {
  return AnswerChannel([&answer](bool, std::string text) {
    const std::lock_guard guard(answer.lock);
    ++answer.count;
    answer.value = json::parse(text, nullptr, false);
    fuzz::require(!answer.value.is_discarded(), "the answer is JSON");
  });
}

// Runs worker and main-thread work until the call is answered, answering any question the page
// asked; bounded by the rounds a call can take (worker, main, worker).
void settle(Services& services, AnswerCount& answer) {
  for (int round = 0; round < 8; ++round) {
    std::promise<void> reached;
    services.pool.spawn([&reached] { reached.set_value(); });
    reached.get_future().wait();
    services.shell.run_pending();
    if (services.page->answer_question) std::exchange(services.page->answer_question, {})(round % 2 == 0);
    const std::lock_guard guard(answer.lock);
    if (answer.count > 0) return;
  }
}

std::string replaced(std::string text, std::string_view marker, const std::string& value) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvalia::fuzz::require;
  static Services services;
  if (size == 0) return 0;
  const std::string group = groups[data[0] % std::size(groups)];

  if (!services.facilities || ++services.inputs == inputs_per_facilities) {
    services.facilities.reset();  // its tasks have all ended: each input waits for its answer
    services.facilities = std::make_unique<Facilities>(FacilityServices{
        services.config, *services.policy, services.shell, services.windows, services.system, services.pool,
        &services.programs, &services.http,
        [](const std::string&, const std::string&) { return Status::success(); }, 64 * 1024});
    AnswerCount created;
    services.facilities->handle(PageCall{"main", "kovra", {{"message", {{"cmd", "createClient"}}}}, channel_into(created)},
                                "Http");
    settle(services, created);
    require(created.count == 1 && created.value.is_number_unsigned(), "a client is made");
    services.client = created.value.dump();
    services.inputs = 0;
  }

  const std::string text = replaced(std::string(fuzz::text_of(data + 1, size - 1)), "@CLIENT@", services.client);
  json message = json::parse(text, nullptr, false);
  json args = message.is_discarded() ? json::object() : json{{"message", std::move(message)}};
  AnswerCount answer;
  services.facilities->handle(PageCall{"main", "kovra", std::move(args), channel_into(answer)}, group);
  settle(services, answer);
  {
    const std::lock_guard guard(answer.lock);
    require(answer.count == 1, "the call is answered once");
  }

  services.page->scripts.clear();
  services.page->requests.clear();
  services.page->request_threads.clear();
  services.page->questions.clear();
  services.page->state = {};
  services.http.reset();
  services.script_http();
  services.programs.reset();
  return 0;
}
