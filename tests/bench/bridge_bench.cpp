// Native cost of the bridge's hot path: reading an envelope, the whole checked handling of one
// call up to its answer script, a token saved and loaded back through the dispatcher, and
// building answer scripts of growing size.
#include <benchmark/benchmark.h>

#include "../unit/command_fakes.hpp"
#include "bridge/answer_script.hpp"
#include "bridge/envelope.hpp"
#include "bridge_under_test.hpp"
#include "commands/dispatcher.hpp"

namespace {

using namespace orvalia;
using bench::BridgeUnderTest;

const std::string typical_call =
    R"({"cmd":"save_sanctum_token","callback":3735928559,"error":4010852286,"token":"1|abcdefghijklmnopqrstuvwxyz0123456789","__KOVRA_INVOKE_KEY__":"abcdefghijklmnopqrst"})";

// Both steps of reading a call that goes on: the head, then the arguments.
void envelope_parse(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_envelope_head(typical_call));
    benchmark::DoNotOptimize(read_envelope_arguments(typical_call));
  }
}
BENCHMARK(envelope_parse);

// Key check, origin policy, routing to the dispatcher and the answer script, on the main thread.
void full_call_handling(benchmark::State& state) {
  BridgeUnderTest under_test([](PageCall call) { call.answer.resolve(nullptr); });
  const std::string call = under_test.keyed(typical_call);
  for (auto _ : state) {
    under_test.bridge->on_page_message(*under_test.window, call);
    under_test.page->scripts.clear();
  }
}
BENCHMARK(full_call_handling);

// Saving a token and loading it back through the bridge and the command dispatcher, with the
// credential store in memory: the native cost that the system's store adds its own to.
void token_vault_round_trip(benchmark::State& state) {
  testing::FakeCredentialStore store;
  testing::FakeRegistry registry;
  testing::RecordingToaster toaster;
  std::unique_ptr<CommandDispatcher> dispatcher;
  BridgeUnderTest under_test([&dispatcher](PageCall call) { dispatcher->dispatch(call); });
  TokenVault vault = make_session_token_vault(store, "com.orvalia.desktop", "0.1.0");
  Notifications notifications(under_test.system, toaster, under_test.pool, "com.orvalia.desktop");
  LaunchAtLogin launch(under_test.system, registry);
  dispatcher = std::make_unique<CommandDispatcher>(vault, notifications, launch);

  const std::string save = under_test.keyed(typical_call);
  const std::string load = under_test.keyed(
      R"({"cmd":"load_sanctum_token","callback":1,"error":2,"__KOVRA_INVOKE_KEY__":"abcdefghijklmnopqrst"})");
  for (auto _ : state) {
    under_test.bridge->on_page_message(*under_test.window, save);
    under_test.bridge->on_page_message(*under_test.window, load);
    under_test.page->scripts.clear();
  }
}
BENCHMARK(token_vault_round_trip);

void answer_building(benchmark::State& state) {
  std::string answer = "[\"" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\"]";
  for (auto _ : state) benchmark::DoNotOptimize(answer_script(4242, answer));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(answer_building)->Arg(64)->Arg(10 * 1024)->Arg(1024 * 1024);

}  // namespace

BENCHMARK_MAIN();
