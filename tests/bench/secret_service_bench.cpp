// The token vault against the desktop's Secret Service: one save and one load, as the two page
// commands make them. Run inside a session bus with an unlocked keyring:
//   /usr/bin/python3 tests/linux/session_services.py -- build/tests/bench/orvalia_secret_service_bench
#include <benchmark/benchmark.h>

#include "commands/token_vault.hpp"
#include "secret_service_store.hpp"

namespace {

using namespace orvalia;

void secret_service_round_trip(benchmark::State& state) {
  linux_port::SecretServiceStore store;
  TokenVault vault = make_session_token_vault(store, "com.orvalia.desktop", "0.1.0");
  const std::string token = "1|abcdefghijklmnopqrstuvwxyz0123456789";
  for (auto _ : state) {
    if (!vault.save(token).ok() || !vault.load().ok()) {
      state.SkipWithError("the Secret Service refused the token");
      break;
    }
  }
}
BENCHMARK(secret_service_round_trip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
