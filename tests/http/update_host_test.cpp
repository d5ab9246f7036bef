// The HTTP client, the update check and the package download against a local HTTPS update host
// (the demo servers, run beside this program by tests/e2e/with_demo_servers.py inside the sandbox).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "config.hpp"
#include "fake_platform.hpp"
#include "http/curl_http_client.hpp"
#include "json_reader.hpp"
#include "recording_update_events.hpp"
#include "update/download.hpp"
#include "update/update_check.hpp"

namespace orvalia {
namespace {

namespace fs = std::filesystem;

// Reads a variable set by with_demo_servers.py; the fixture's members are initialised from it, so
// when it is absent the throw stops the fixture from being built and the test fails with this
// message rather than using an empty host or folder.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is not set: run me through with_demo_servers.py");
  return value;
}

// A short stall limit keeps the stalled-server cases quick.
constexpr StallLimit quick_stall{1, std::chrono::seconds(2)};

// Each test drives the demo servers through files: routes.json in the state folder holds the
// canned answers, requests.jsonl in the same folder logs the requests that arrived, and the files
// folder holds bodies that routes name.
class UpdateHost : public ::testing::Test {
 protected:
  // Replaces the canned answers; each route is served on the update host.
  void routes(json list) {
    // Every route is stamped with the update host's name before the list is written.
    for (json& route : list) route["host"] = host;
    const fs::path file = state / "routes.json";
    // Writing a .tmp file and renaming it over routes.json swaps the whole list in one step, so
    // the server never reads a half-written file.
    std::ofstream(fs::path(file).concat(".tmp")) << list.dump();
    fs::rename(fs::path(file).concat(".tmp"), file);
  }

  // Puts the bytes into the served folder and returns the name, which a route's "file" member then
  // refers to.
  std::string serve_file(const std::string& name, const std::string& bytes) {
    std::ofstream(files / name, std::ios::binary) << bytes;
    return name;
  }

  std::string url(const std::string& path) const { return "https://" + host + path; }

  // One JSON object per line; when the log does not exist yet the stream fails to open and the
  // list comes back empty.
  std::vector<json> requests() const {
    std::vector<json> out;
    std::ifstream in(state / "requests.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }

  // The update check of this build's configured endpoint, as the Linux port asks it.
  std::string check() {
    // Folds the result into one comparable string: the failure text, "nothing newer" when no
    // update is returned, or the version, whether it is newer than 0.1.0, and its download URL.
    CheckSettings settings;
    settings.current_version = parse_semantic_version("0.1.0").value();
    settings.target = {"linux", "x86_64"};
    // The endpoints are this build's configured ones, not the test's; the first test checks that
    // they reach endpoint_path on the update host.
    settings.endpoints = build_config().updater.endpoints;
    settings.stall = quick_stall;
    auto result = check_for_update(*http, settings);
    if (!result) return "failure: " + result.error().text;
    if (!*result) return "nothing newer";
    return (*result)->version + ((*result)->newer ? " newer from " : " not newer from ") + (*result)->download_url;
  }

  struct Download {
    std::string outcome;  // "ok" or the failure text
    std::string package;
    std::vector<std::string> events;
  };
  // A failure gives its error text and an empty package; the recorded events come back either way,
  // so the progress of a failed download can still be summed.
  Download download(const std::string& path) {
    testing::RecordingUpdateEvents events;
    auto package = download_package(*http, url(path), events, quick_stall, system);
    return {package ? "ok" : package.error().text, package ? std::string(package->begin(), package->end()) : "",
            events.events()};
  }

  static std::string random_bytes(std::size_t size) {
    // A fixed seed gives the same bytes in every run, so a mismatch is repeatable.
    std::mt19937 generator(7);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(generator());
    return out;
  }

  const std::string host = environment("ORVALIA_DEMO_UPDATE_HOST");
  const fs::path state = environment("ORVALIA_DEMO_STATE");
  const fs::path files = environment("ORVALIA_DEMO_FILES");
  const std::string endpoint_path = "/desktop/linux/0.1.0";
  std::unique_ptr<HttpClient> http = make_curl_http_client();
  const testing::FakeSystem system;
};

// One canned answer with a JSON content type; members of extra (framing, pieces, stall settings)
// are merged over it and replace any of the same name.
json route(const std::string& path, int status, const std::string& body, json extra = json::object()) {
  json r = {{"path", path}, {"status", status}, {"body", body}, {"headers", {{"Content-Type", "application/json"}}}};
  r.update(extra);
  return r;
}

// A chain of hops 302 answers: with hops 3 it runs from → /hop/1, /hop/1 → /hop/2, /hop/2 → to;
// with hops 1 it is a single from → to.
json redirects(const std::string& from, int hops, const std::string& to) {
  json list = json::array();
  for (int i = 0; i < hops; ++i) {
    const std::string here = i == 0 ? from : "/hop/" + std::to_string(i);
    const std::string next = i == hops - 1 ? to : "/hop/" + std::to_string(i + 1);
    list.push_back({{"path", here}, {"status", 302}, {"headers", {{"Location", next}}}});
  }
  return list;
}

TEST_F(UpdateHost, ConfiguredEndpointIsAskedWithTheCheckHeaders) {
  routes(json::array());  // the host's own answer: 204
  EXPECT_EQ(check(), "nothing newer");
  // The last request logged is taken as the one the check just made.
  const auto seen = requests();
  ASSERT_FALSE(seen.empty());
  const json& last = seen.back();
  EXPECT_EQ(last["path"], endpoint_path);
  EXPECT_EQ(last["method"], "GET");
  // Values are collected per header name, so a header sent twice would show as two entries and
  // fail the one-value comparisons below.
  std::map<std::string, std::vector<std::string>> headers;
  for (const json& h : last["headers"]) headers[h[0].get<std::string>()].push_back(h[1].get<std::string>());
  EXPECT_EQ(headers["Accept"], std::vector<std::string>{"application/json"});
  EXPECT_EQ(headers["User-Agent"], std::vector<std::string>{"kovra/updater"});
}

TEST_F(UpdateHost, CheckAnswersAndManifests) {
  const std::string package = url("/packages/orvalia-0.2.0.zip");
  const std::string single = R"({"version": "v0.2.0", "url": ")" + package + R"(", "signature": "c2ln"})";
  const std::string per_platform = R"({"version": "0.3.0", "notes": "n", "pub_date": "2024-05-01T10:00:00Z",
    "platforms": {"linux-x86_64": {"url": ")" + package + R"(", "signature": "c2ln"},
                  "windows-x86_64": {"url": "https://x.example/w.msi", "signature": "c2ln"}}})";
  // The text the check gives when the endpoint answers 404 or 500; the stalled manifest at the end
  // ends with it too.
  const std::string no_such_host = "failure: Could not fetch a valid release JSON from the remote";
  // Each entry is one answer at the endpoint and the check's expected outcome: "v0.2.0" comes back
  // as 0.2.0, the per-platform form yields the linux-x86_64 entry's URL, and 0.1.0 equals the
  // current version, so it is reported but not newer.
  const std::pair<json, std::string> cases[] = {
      {route(endpoint_path, 204, ""), "nothing newer"},
      {route(endpoint_path, 404, "missing"), no_such_host},
      {route(endpoint_path, 500, "broken"), no_such_host},
      {route(endpoint_path, 200, "<!doctype html><p>Updates</p>"),
       "failure: Kovra API error: parse error at line 1, column 1: syntax error while parsing value - invalid "
       "literal; last read: '<'"},
      {route(endpoint_path, 200, single), "0.2.0 newer from " + package},
      {route(endpoint_path, 200, per_platform), "0.3.0 newer from " + package},
      {route(endpoint_path, 200, R"({"version": "0.1.0", "url": ")" + package + R"(", "signature": "c2ln"})"),
       "0.1.0 not newer from " + package},
      {route(endpoint_path, 200, per_platform, {{"framing", "chunked"}, {"pieces", 7}}), "0.3.0 newer from " + package},
      {route(endpoint_path, 200, per_platform, {{"framing", "close"}}), "0.3.0 newer from " + package},
      // Every decoding failure reaches the check as "JSON error: …".
      {route(endpoint_path, 200, R"({"url": ")" + package + R"(", "signature": "c2ln"})"),
       "failure: JSON error: missing field `version`"},
      {route(endpoint_path, 200, R"({"name": "0.2.0", "version": "0.2.0"})"), "failure: JSON error: duplicate field `version`"},
      {route(endpoint_path, 200, R"({"version": "0.2.0"})"),
       "failure: JSON error: the `url` field was not set on the updater response"},
      {route(endpoint_path, 200, R"({"version": "0.2.0", "url": ")" + package + R"("})"),
       "failure: JSON error: the `signature` field was not set on the updater response"},
      {route(endpoint_path, 200, R"({"version": "0.2.0", "url": ")" + package + R"(", "signature": "s", "with_elevated_task": null})"),
       "failure: JSON error: invalid type: null, expected a boolean"},
      {route(endpoint_path, 200, R"(["0.2.0"])"), "failure: JSON error: invalid type: sequence, expected a map"},
      {route(endpoint_path, 200, R"({"version": "0.2.0.1", "url": ")" + package + R"(", "signature": "s"})"),
       "failure: JSON error: unexpected character '.' after patch version number"},
      {route(endpoint_path, 200, R"({"version": "0.2.0", "pub_date": "May 1st", "url": ")" + package + R"(", "signature": "s"})"),
       "failure: JSON error: invalid value for `pub_date`: the 'year' component could not be parsed"},
      {route(endpoint_path, 200, R"({"version": "0.0.1", "platforms": {"windows-x86_64": {"url": "https://x.example/w", "signature": "s"}}})"),
       "failure: the platform `linux-x86_64` was not found on the response `platforms` object"},
  };
  // Each case replaces the whole route list, so no earlier answer carries over; the dumped route
  // names the failing case.
  for (const auto& [answer, outcome] : cases) {
    routes(json::array({answer}));
    EXPECT_EQ(check(), outcome) << answer.dump();
  }
}

TEST_F(UpdateHost, RedirectsAreFollowedUpToTheirLimits) {
  const std::string manifest = R"({"version": "0.2.0", "url": ")" + url("/p") + R"(", "signature": "s"})";
  // Ten hops and then the manifest: the check follows them all.
  json ten = redirects(endpoint_path, 10, "/manifest");
  ten.push_back(route("/manifest", 200, manifest));
  routes(ten);
  EXPECT_EQ(check(), "0.2.0 newer from " + url("/p"));

  // One hop more and the check gives up with its generic failure.
  json eleven = redirects(endpoint_path, 11, "/manifest");
  eleven.push_back(route("/manifest", 200, manifest));
  routes(eleven);
  EXPECT_EQ(check(), "failure: Could not fetch a valid release JSON from the remote");

  const std::string bytes = random_bytes(5000);
  serve_file("p.bin", bytes);
  // The download's limit is lower: five hops still reach the served file, six end in the
  // maximum-redirects error.
  json five = redirects("/package", 5, "/p.bin");
  routes(five);
  EXPECT_EQ(download("/package").package, bytes);
  json six = redirects("/package", 6, "/p.bin");
  routes(six);
  EXPECT_EQ(download("/package").outcome, "Kovra API error: Network Error: Maximum (5) redirects followed");
}

// The sum of the progress events' chunk lengths, and the totals they announced.
std::pair<std::uint64_t, std::set<std::string>> progress_of(const std::vector<std::string>& events) {
  // Status events carry no chunkLength and are skipped; the announced total is kept as its JSON
  // text, so a known length and an unknown one compare as strings such as "300000" and "null".
  std::uint64_t sum = 0;
  std::set<std::string> totals;
  for (const std::string& event : events) {
    const json payload = json::parse(event);
    if (!payload.contains("chunkLength")) continue;
    sum += payload["chunkLength"].get<std::uint64_t>();
    totals.insert(payload["contentLength"].dump());
  }
  return {sum, totals};
}

TEST_F(UpdateHost, DownloadReportsEveryPieceWithAndWithoutContentLength) {
  const std::string bytes = random_bytes(300'000);
  const std::string file = serve_file("package.bin", bytes);
  // Content-Length framing announces the full 300000 as the total, while chunked and close framing
  // send no length, so every progress event must announce null.
  const std::pair<json, std::string> framings[] = {
      {json{{"pieces", 16384}}, "300000"},
      {json{{"framing", "chunked"}, {"pieces", 10000}}, "null"},
      {json{{"framing", "close"}, {"pieces", 50000}}, "null"},
  };
  for (const auto& [shape, total] : framings) {
    json r = {{"path", "/package"}, {"file", file}};
    r.update(shape);
    routes(json::array({r}));
    const Download d = download("/package");
    ASSERT_EQ(d.outcome, "ok") << shape.dump();
    EXPECT_EQ(d.package, bytes);
    // The chunk lengths must add up to exactly the served size, and every progress event must name
    // the same single total.
    const auto [sum, totals] = progress_of(d.events);
    EXPECT_EQ(sum, bytes.size());
    EXPECT_EQ(totals, std::set<std::string>{total}) << shape.dump();
    EXPECT_GT(d.events.size(), 3u);  // more than one piece
    // The download ends with the DOWNLOADED status and a null error.
    EXPECT_EQ(d.events.back(), R"({"status":"DOWNLOADED","error":null})");
  }
}

TEST_F(UpdateHost, DownloadFailures) {
  const std::string file = serve_file("cut.bin", random_bytes(100'000));
  // cut_after ends the body after 30000 of its 100000 bytes.
  routes(json::array({route("/missing", 404, "not here"), route("/teapot", 418, ""),
                      {{"path", "/cut"}, {"file", file}, {"cut_after", 30'000}}}));
  // Error statuses give the download's own status text; 418 shows how a code without a name is
  // printed.
  EXPECT_EQ(download("/missing").outcome, "Network error: Download request failed with status: 404 Not Found");
  EXPECT_EQ(download("/teapot").outcome, "Network error: Download request failed with status: 418 <unknown status code>");
  const Download cut = download("/cut");
  // A cut body ends as a network error whose detail is left open; the 30000 bytes received are
  // still reported as progress, and no DOWNLOADED status is sent.
  EXPECT_TRUE(cut.outcome.starts_with("Kovra API error: Network Error: ")) << cut.outcome;
  EXPECT_EQ(progress_of(cut.events).first, 30'000u);
  for (const std::string& event : cut.events) EXPECT_EQ(event.find("DOWNLOADED"), std::string::npos);
}

TEST_F(UpdateHost, StalledServerIsLeftAfterTheStallLimit) {
  const std::string file = serve_file("stall.bin", random_bytes(50'000));
  // The package stops for 30 seconds after 10000 bytes and the manifest stops before sending its
  // head, both far longer than the 2-second quick limit.
  routes(json::array({{{"path", "/stall"}, {"file", file}, {"stall_after", 10'000}, {"stall_seconds", 30}},
                      route(endpoint_path, 200, "{}", {{"stall_before_head", true}, {"stall_seconds", 30}})}));
  const Download stalled = download("/stall");
  // Less than 1 byte per second over 2 seconds ends the download long before the 30-second stall
  // would, after the 10000 bytes were reported.
  EXPECT_EQ(stalled.outcome,
            "Kovra API error: Network Error: Operation too slow. Less than 1 bytes/sec transferred the last 2 seconds");
  EXPECT_EQ(progress_of(stalled.events).first, 10'000u);
  // A manifest whose head never arrives is reported like an unreachable endpoint.
  EXPECT_EQ(check(), "failure: Could not fetch a valid release JSON from the remote");
}

}  // namespace
}  // namespace orvalia
