// The updater's package download as a command, for timing beside curl (update_package.py):
//
//   orvalia-update-download URL
//
// Downloads into memory through the updater's download on the Linux port's system services
// (progress events counted, not sent). Prints the size and the number of pieces, and the peak
// resident memory on standard error; exits 0 on success.
#include <sys/resource.h>

#include <cstdio>

#include "http/curl_http_client.hpp"
#include "linux_system.hpp"
#include "update/download.hpp"

namespace {

using namespace orvalia;

class CountingEvents final : public UpdateEvents {
 public:
  void status(std::string_view, const std::optional<std::string>&) override {}
  void progress(std::uint64_t, std::optional<std::uint64_t>) override { ++pieces; }
  std::uint64_t pieces = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvalia-update-download URL\n");
    return 2;
  }
  CountingEvents events;
  const linux_port::LinuxSystem system;
  auto http = make_curl_http_client();
  auto package = download_package(*http, argv[1], events, std::nullopt, system);
  if (package) {
    std::printf("%zu bytes in %llu pieces\n", package->size(), static_cast<unsigned long long>(events.pieces));
  } else {
    std::printf("%s\n", package.error().text.c_str());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "peak resident memory: %ld KiB\n", usage.ru_maxrss);
  return package ? 0 : 1;
}
