// In-process verification of a package already in memory, as the updater verifies a download.
//
//   orvalia_update_bench PACKAGE PREHASHED_SIG LEGACY_SIG PUBLIC_KEY [--benchmark_…]
//
// The two signature files and the public-key file are minisign's own (update_package.py makes
// them); they are handed over in the base64 form the updater receives.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_text.hpp"
#include "update/minisign.hpp"

using orvalia::testing::base64;
using orvalia::testing::read_file;

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PACKAGE PREHASHED_SIG LEGACY_SIG PUBLIC_KEY [--benchmark_…]\n", argv[0]);
    return 2;
  }
  const std::string bytes = read_file(argv[1]);
  static const std::vector<std::uint8_t> package(bytes.begin(), bytes.end());
  static const std::string key = base64(read_file(argv[4]));
  for (const auto& [name, path] : {std::pair{"verify/prehashed", argv[2]}, std::pair{"verify/legacy", argv[3]}}) {
    const std::string signature = base64(read_file(path));
    benchmark::RegisterBenchmark(name, [signature](benchmark::State& state) {
      for (auto _ : state) {
        if (!orvalia::verify_minisign(package, signature, key)) state.SkipWithError("the signature did not verify");
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(package.size()));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
