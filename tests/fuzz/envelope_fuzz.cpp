// Page messages as the bridge receives them: envelope, invoke key, origin policy and routing to
// commands, facilities and the Event group. The text "@KEY@" in an input stands for the run's
// invoke key, so that inputs get past the key check; the first byte picks the page that posts.
#include "bridge/bridge.hpp"
#include "fake_platform.hpp"
#include "fuzz_input.hpp"

namespace {

using namespace orvalia;

constexpr const char* page_urls[] = {
    "https://app.example.com/login?desktop=1",  // the application
    "https://help.example.com/",                // a remote page of the apex domain
    "https://elsewhere.example.org/",           // refused
    "https://orvalia.localhost/index.html",     // the own asset scheme
};

// One bridge serves many inputs: what an input leaves behind (page listeners of the Event group)
// changes nothing that a later message does, only memory, so the bridge is renewed now and then.
constexpr int inputs_per_bridge = 1 << 16;

struct Services {
  Services() {
    config.app_host = "app.example.com";
    config.apex_domain = "example.com";
    config.app_url = page_urls[0];
    config.remote_access.push_back(RemoteAccessEntry{"app.example.com", {"main"}, {}, "https", true});
    config.remote_access.push_back(RemoteAccessEntry{"example.com", {"main"}, {"updater"}, "https", false});
    auto native = std::make_unique<testing::FakeNativeWindow>(page_urls[0]);
    page = native.get();
    window = &windows.add(std::make_unique<Window>("main", std::move(native)));
  }

  void renew_bridge() {
    if (bridge) {  // no task of the old bridge outlives it
      fuzz::drain(pool);
      shell.run_pending();
    }
    const auto answer_command = [](PageCall call) { call.answer.resolve(call.args); };
    const auto answer_facility = [](PageCall call, const std::string& group) { call.answer.reject(group); };
    bridge = Bridge::create(BridgeServices{config, shell, system, pool, windows, [](std::string_view) {}},
                            answer_command, answer_facility)
                 .value();
    key = testing::invoke_key_in(bridge->document_scripts("main").at(2));
    fuzz::require(key.size() == 20, "the key is read from the scripts");
    inputs = 0;
  }

  Config config;
  testing::FakeShell shell;
  testing::FakeSystem system;
  WindowRegistry windows;
  testing::FakeNativeWindow* page = nullptr;
  Window* window = nullptr;
  std::unique_ptr<Bridge> bridge;
  std::string key;
  int inputs = 0;
  // Declared last, so joined first: no task outlives what it uses.
  WorkerPool pool{1};
};

std::string with_key(std::string_view text, const std::string& key) {
  constexpr std::string_view marker = "@KEY@";
  std::string out(text);
  for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + key.size())) {
    out.replace(at, marker.size(), key);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Services services;
  if (size == 0) return 0;
  if (!services.bridge || ++services.inputs == inputs_per_bridge) services.renew_bridge();
  services.page->set_url(page_urls[data[0] % std::size(page_urls)]);
  services.bridge->on_page_message(*services.window, with_key(fuzz::text_of(data + 1, size - 1), services.key));
  orvalia::fuzz::drain(services.pool);
  services.shell.run_pending();
  services.page->scripts.clear();
  return 0;
}
