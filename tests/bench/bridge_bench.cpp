// Native cost of the bridge's hot path: reading an envelope, the whole checked handling of one
// call up to its answer script, and building answer scripts of growing size.
#include <benchmark/benchmark.h>

#include "../unit/fake_platform.hpp"
#include "bridge/answer_script.hpp"
#include "bridge/bridge.hpp"
#include "bridge/envelope.hpp"

namespace {

using namespace orvalia;

const std::string typical_call =
    R"({"cmd":"save_sanctum_token","callback":3735928559,"error":4010852286,"token":"1|abcdefghijklmnopqrstuvwxyz0123456789","__KOVRA_INVOKE_KEY__":"abcdefghijklmnopqrst"})";

void envelope_parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_envelope(typical_call));
}
BENCHMARK(envelope_parse);

// Key check, origin policy, routing to the dispatcher and the answer script, on the main thread.
void full_call_handling(benchmark::State& state) {
  Config config;
  config.app_host = "app.example.com";
  config.apex_domain = "example.com";
  config.app_url = "https://app.example.com/login?desktop=1";
  testing::FakeShell shell;
  testing::FakeSystem system;
  WorkerPool pool{1};
  WindowRegistry windows;
  auto native = std::make_unique<testing::FakeNativeWindow>(config.app_url);
  auto* page = native.get();
  Window& window = windows.add(std::make_unique<Window>("main", std::move(native)));
  auto bridge = Bridge::create(BridgeServices{config, shell, system, pool, windows, [](std::string_view) {}},
                               [](PageCall call) { call.answer.resolve(nullptr); })
                    .value();
  const std::string init = bridge->document_scripts("main").at(2);
  const std::string marker = "const invokeKey = JSON.parse('\"";
  const std::string key = init.substr(init.find(marker) + marker.size(), 20);
  std::string call = typical_call;
  call.replace(call.find("abcdefghijklmnopqrst"), 20, key);
  for (auto _ : state) {
    bridge->on_page_message(window, call);
    page->scripts.clear();
  }
}
BENCHMARK(full_call_handling);

void answer_building(benchmark::State& state) {
  std::string answer = "[\"" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\"]";
  for (auto _ : state) benchmark::DoNotOptimize(answer_script(4242, answer));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(answer_building)->Arg(64)->Arg(10 * 1024)->Arg(1024 * 1024);

}  // namespace

BENCHMARK_MAIN();
