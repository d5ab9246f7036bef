// Peak memory and main-thread time of one large page message, measured in a process of its own
// (the peak resident size is per process). Prints one JSON line; page_message_memory.py runs it.
//
//   orvalia_page_message_bench <megabytes> keyless|keyed
//
// The message is an envelope whose extra member holds an array of empty objects, the shape that
// costs a JSON tree the most per byte of text. "keyless" carries no invoke key (any frame can
// post it); "keyed" carries the run's key and comes from the application's own page.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bridge_under_test.hpp"

namespace {

using namespace orvalia;

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string large_message(std::size_t bytes, const std::string& key) {
  std::string text = R"({"cmd":"bench_large","callback":1,"error":2,)";
  if (!key.empty()) text += R"("__KOVRA_INVOKE_KEY__":")" + key + R"(",)";
  text += R"("data":[{})";
  text.reserve(bytes + 8);
  while (text.size() + 3 < bytes) text += ",{}";
  text += "]}";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <megabytes> keyless|keyed\n", argv[0]);
    return 2;
  }
  const std::size_t bytes = std::strtoul(argv[1], nullptr, 10) * 1024 * 1024;
  const bool keyed = std::string(argv[2]) == "keyed";

  bench::BridgeUnderTest under_test([](PageCall call) { call.answer.resolve(nullptr); });
  const std::string text = large_message(bytes, keyed ? under_test.key : "");
  const long before = resident_kib();

  const auto start = std::chrono::steady_clock::now();
  under_test.bridge->on_page_message(*under_test.window, text);
  const std::chrono::duration<double> main_thread = std::chrono::steady_clock::now() - start;

  std::printf(
      "{\"bytes\": %zu, \"mode\": \"%s\", \"main_thread_s\": %.3f, \"rss_before_mib\": %.1f, "
      "\"peak_mib\": %.1f, \"kept_mib\": %.1f}\n",
      text.size(), keyed ? "keyed" : "keyless", main_thread.count(), before / 1024.0, peak_kib() / 1024.0,
      resident_kib() / 1024.0);
  return 0;
}
