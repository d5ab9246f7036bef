// The client's update path without its window: the update check of this build's configuration,
// then, for a newer offer, the update operation (download, signature, staging, installer start and
// the end of the process), with the Windows port's system services, as the client runs them after
// a Yes. Its own arguments stand for the client's, which the installer is to relaunch it with.
//
//   ORVALIA_TEST_CA_FILE=ca.pem ORVALIA_TEST_RESOLVE=host:443:address orvalia_update_loop_driver [ARGS...]
//
// The two variables make the HTTP client trust the local update host's CA and reach its name (the
// client itself uses the system's store and resolver). Events go to standard output, one a line.
// Exit status: 0 when the installer was started (the update operation ended the process), 1 when
// the operation failed (its text on standard error), 2 when nothing newer was offered.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <span>
#include <string>

#include "config.hpp"
#include "http/curl_http_client.hpp"
#include "program_starter.hpp"
#include "update/endpoint.hpp"
#include "update/installation.hpp"
#include "update/updater.hpp"
#include "windows_system.hpp"

namespace {

class PrintedUpdateEvents final : public orvalia::UpdateEvents {
 public:
  void status(std::string_view status, const std::optional<std::string>& error) override {
    std::cout << orvalia::status_payload(status, error) << std::endl;
  }
  void progress(std::uint64_t chunk, std::optional<std::uint64_t> total) override {
    std::cout << orvalia::progress_payload(chunk, total) << std::endl;
  }
};

// The check passes over an endpoint that gives no answer without a word: this says why.
class DiscardingReader final : public orvalia::HttpResponseReader {
 public:
  bool on_head(const orvalia::HttpResponseHead& head) override {
    std::cerr << "the endpoint answers " << head.status << std::endl;
    return true;
  }
  bool on_body(std::span<const std::uint8_t>) override { return true; }
};

void explain_failed_check(orvalia::HttpClient& http, const orvalia::CheckSettings& check) {
  for (const std::string& endpoint : check.endpoints) {
    orvalia::HttpRequest request;
    request.url = orvalia::endpoint_request_url(
        endpoint, {check.current_version.text(), check.target.target, check.target.arch});
    DiscardingReader reader;
    const orvalia::Status sent = http.send(request, reader);
    std::cerr << request.url << ": " << (sent ? "answered" : sent.error_text()) << std::endl;
  }
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

int main() {
  orvalia::windows_port::WindowsSystem system;
  orvalia::windows_port::WindowsProgramStarter programs;
  PrintedUpdateEvents events;
  orvalia::CurlTrustOptions trust;
  trust.ca_file = variable("ORVALIA_TEST_CA_FILE");
  if (auto pinned = variable("ORVALIA_TEST_RESOLVE")) trust.resolve.push_back(*pinned);
  const auto http = orvalia::make_curl_http_client(trust);

  auto settings = orvalia::updater_settings(orvalia::build_config(), system);
  if (!settings) {
    std::cerr << settings.error().text << std::endl;
    return 1;
  }
  auto found = orvalia::check_for_update(*http, settings->check);
  if (!found) {
    std::cerr << "check: " << found.error().text << std::endl;
    explain_failed_check(*http, settings->check);
    return 1;
  }
  if (!*found || !(*found)->newer) {
    std::cerr << "nothing newer offered" << std::endl;
    return 2;
  }
  std::cout << "offered " << (*found)->version << " from " << (*found)->download_url << std::endl;
  const orvalia::InstallServices services{
      *http, events,
      orvalia::LaunchServices{system, programs, [](std::string_view line) { std::cerr << line << std::endl; }}};
  const orvalia::Status outcome = orvalia::install_update(**found, settings->install, services);
  std::cerr << "install: " << (outcome ? "given up" : outcome.error_text()) << std::endl;
  return 1;
}
