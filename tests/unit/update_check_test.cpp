// The update check's querying rules and the package download, against a scripted HTTP client.
#include <gtest/gtest.h>


#include "fake_http.hpp"
#include "fake_platform.hpp"
#include "recording_update_events.hpp"
#include "update/download.hpp"
#include "update/update_check.hpp"

namespace orvalia {
namespace {

using testing::answer;
using testing::FakeHttpClient;
using testing::no_response;
using testing::ScriptedResponse;

// These are the two default endpoints after placeholder expansion for target windows and version
// 0.1.0.
const std::string first = "https://a.example/desktop/windows/0.1.0";
const std::string second = "https://b.example/desktop/windows/0.1.0";
// A per-platform manifest whose only entry is windows-x86_64, offering a version newer than the
// current 0.1.0.
const std::string per_platform =
    R"({"version": "0.2.0", "notes": "n", "platforms": {"windows-x86_64": {"url": "https://a.example/p.zip", "signature": "s"}}})";

class UpdateCheck : public ::testing::Test {
 protected:
  // The default endpoints hold the placeholders percent-encoded (%7B%7B is "{{"), so expansion
  // must decode them first.
  CheckSettings settings(std::vector<std::string> endpoints = {
                             "https://a.example/desktop/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D",
                             "https://b.example/desktop/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D"}) {
    CheckSettings s;
    // value() assumes the version text parses, which "0.1.0" does.
    s.current_version = parse_semantic_version("0.1.0").value();
    s.target = {"windows", "x86_64"};
    s.endpoints = std::move(endpoints);
    return s;
  }

  // "failure: <text>", "nothing newer", or "<version> newer|not newer".
  std::string outcome(const CheckSettings& s) {
    auto result = check_for_update(http, s);
    if (!result) return "failure: " + result.error().text;
    if (!*result) return "nothing newer";
    return (*result)->version + ((*result)->newer ? " newer" : " not newer");
  }
  std::string outcome() { return outcome(settings()); }

  // Request URLs in the order the client received them, for checking which endpoints were tried.
  std::vector<std::string> asked() const {
    std::vector<std::string> urls;
    for (const HttpRequest& r : http.requests()) urls.push_back(r.url);
    return urls;
  }

  FakeHttpClient http;
};

TEST_F(UpdateCheck, RequestsTheDecodedEndpointWithTheCheckHeaders) {
  http.scripts[first] = answer(204);
  EXPECT_EQ(outcome(), "nothing newer");
  const auto requests = http.requests();
  // The check sends exactly one request, and 204 means nothing newer.
  ASSERT_EQ(requests.size(), 1u);  // a 204 ends the check: the second endpoint is never asked
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].url, first);
  EXPECT_TRUE(requests[0].body.empty());
  ASSERT_EQ(requests[0].headers.size(), 2u);
  EXPECT_EQ(requests[0].headers[0].name + ": " + requests[0].headers[0].value, "Accept: application/json");
  EXPECT_EQ(requests[0].headers[1].name + ": " + requests[0].headers[1].value, "User-Agent: kovra/updater");
  // Ten redirects for the check, against five for the package download below.
  EXPECT_EQ(requests[0].max_redirects, 10u);
  EXPECT_FALSE(requests[0].timeout);  // no time limit on the check
}

TEST_F(UpdateCheck, QueryingRulesInOrder) {
  const std::string bad_manifest = R"({"url": "https://a.example/p", "signature": "s"})";
  const std::string not_newer = R"({"version": "0.1.0", "url": "https://a.example/p", "signature": "s"})";
  struct Case {
    const char* what;
    ScriptedResponse a, b;
    std::string outcome;
    std::vector<std::string> asked;
  };
  // The rules the cases encode: no response, a non-2xx status, or an unanswered redirect moves on
  // to the next endpoint. A 204 ends with nothing newer, even after earlier failures or a decoding
  // failure. A body that is not JSON, or a transfer cut mid-body, ends the check at once with that
  // reader's message. A manifest that fails decoding is remembered only until a later endpoint
  // yields a manifest, a 204 or another decoding failure. The first usable manifest stops the
  // querying.
  const Case cases[] = {
      {"no answer anywhere", no_response(), no_response(), "failure: Could not fetch a valid release JSON from the remote",
       {first, second}},
      {"404 and 500", answer(404), answer(500), "failure: Could not fetch a valid release JSON from the remote",
       {first, second}},
      {"no answer, then an offer", no_response(), answer(200, per_platform), "0.2.0 newer", {first, second}},
      {"a redirect left unanswered counts as none", answer(302), answer(200, per_platform), "0.2.0 newer",
       {first, second}},
      {"204 after a failure", answer(500), answer(204), "nothing newer", {first, second}},
      {"HTML ends the check", answer(200, "<html>"), answer(200, per_platform),
       "failure: Kovra API error: parse error at line 1, column 1: syntax error while parsing value - invalid "
       "literal; last read: '<'",
       {first}},
      {"decoding failure remembered", answer(200, bad_manifest), no_response(),
       "failure: JSON error: missing field `version`", {first, second}},
      {"decoding failure forgotten after a manifest", answer(200, bad_manifest), answer(200, not_newer),
       "0.1.0 not newer", {first, second}},
      {"last decoding failure wins", answer(200, bad_manifest), answer(200, "{\"version\": \"0.2.0\"}"),
       "failure: JSON error: the `url` field was not set on the updater response", {first, second}},
      {"decoding failure, then 204", answer(200, bad_manifest), answer(204), "nothing newer", {first, second}},
      {"first manifest stops the querying", answer(200, per_platform), answer(200, not_newer), "0.2.0 newer", {first}},
      {"body cut after the head", ScriptedResponse{200, {}, {"{\"vers"}, "transfer closed with 20 bytes remaining"},
       answer(200, per_platform), "failure: Kovra API error: transfer closed with 20 bytes remaining", {first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset before each case, so the outcome and asked() reflect only that case's two scripted
    // responses.
    http.reset();
    http.scripts[first] = c.a;
    http.scripts[second] = c.b;
    EXPECT_EQ(outcome(), c.outcome);
    EXPECT_EQ(asked(), c.asked);
  }
}

TEST_F(UpdateCheck, UnparsableUrlEndsTheCheck) {
  // The first endpoint fails to parse and ends the check before any request, though the second
  // endpoint is a valid URL.
  EXPECT_EQ(outcome(settings({"no scheme here", "https://b.example/x"})), "failure: Kovra API error: Bad scheme");
  EXPECT_TRUE(asked().empty());
}

// Leading "v"s are stripped from the offer. Build metadata alone makes an equal version newer. A
// pre-release of the same version is older, and a pre-release of a higher patch is newer.
TEST_F(UpdateCheck, OfferedVersionAgainstTheCurrentOne) {
  const auto offer = [](const std::string& version) {
    return answer(200, R"({"version": ")" + version + R"(", "url": "https://a.example/p", "signature": "s"})");
  };
  const std::pair<std::string, std::string> cases[] = {
      {"0.2.0", "0.2.0 newer"},           {"v0.2.0", "0.2.0 newer"},         {"vv0.2.0", "0.2.0 newer"},
      {"0.1.0", "0.1.0 not newer"},       {"0.0.9", "0.0.9 not newer"},      {"0.1.0+1", "0.1.0+1 newer"},
      {"0.1.0-rc.1", "0.1.0-rc.1 not newer"}, {"0.1.1-alpha", "0.1.1-alpha newer"},
  };
  for (const auto& [version, expected] : cases) {
    // Overwrites the script each time; requests pile up, but only the outcome is checked.
    http.scripts[first] = offer(version);
    EXPECT_EQ(outcome(), expected) << version;
  }
}

TEST_F(UpdateCheck, PlatformEntryIsRequiredEvenWhenNothingIsNewer) {
  // Platform lookup runs before the version comparison, so an older offer without a windows entry
  // still fails.
  http.scripts[first] = answer(200, R"({"version": "0.0.1", "platforms": {"linux-x86_64": {"url": "https://a.example/l", "signature": "s"}}})");
  EXPECT_EQ(outcome(), "failure: the platform `windows-x86_64` was not found on the response `platforms` object");

  CheckSettings linux_settings = settings();
  linux_settings.target = {"linux", "x86_64"};
  linux_settings.endpoints = {"https://a.example/desktop/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D"};
  // The linux target expands the endpoint to /desktop/linux/0.1.0, so the same response is
  // scripted under that URL. With its entry present, the older version gives "not newer".
  http.scripts["https://a.example/desktop/linux/0.1.0"] = http.scripts[first];
  EXPECT_EQ(outcome(linux_settings), "0.0.1 not newer");
}

TEST_F(UpdateCheck, RecordCarriesTheOfferOfTheSelectedPlatform) {
  http.scripts[first] = answer(200, R"({"version": "v0.3.0-beta.2", "notes": "Line 1\nLine 2", "pub_date": "2024-05-01T00:00:00Z",
    "platforms": {"windows-x86_64": {"url": "https://a.example/w.msi", "signature": "c2ln", "with_elevated_task": true}}})");
  auto result = check_for_update(http, settings());
  ASSERT_TRUE(result.ok() && result.value());
  const UpdateRecord& r = **result;
  // The record carries the offered version with its "v" stripped and the current version as text.
  EXPECT_EQ(r.version, "0.3.0-beta.2");
  EXPECT_EQ(r.current_version, "0.1.0");
  EXPECT_EQ(r.notes, "Line 1\nLine 2");
  EXPECT_EQ(r.pub_date, "2024-05-01T00:00:00Z");
  // URL, signature and the elevated-task flag come from the selected platform entry.
  EXPECT_EQ(r.download_url, "https://a.example/w.msi");
  EXPECT_EQ(r.signature, "c2ln");
  EXPECT_TRUE(r.with_elevated_task);
  EXPECT_TRUE(r.newer);
}

// ---- Download ----------------------------------------------------------------------------------

TEST(PackageDownload, ProgressBeforeEachPieceThenDownloaded) {
  const testing::FakeSystem system;
  FakeHttpClient http;
  // The declared length 9 equals the three pieces, 3 + 4 + 2.
  http.scripts["https://a.example/p"] = ScriptedResponse{200, {{"content-length", "9"}}, {"abc", "defg", "hi"}, {}};
  testing::RecordingUpdateEvents events;
  auto package = download_package(http, "https://a.example/p", events, std::nullopt, system);
  ASSERT_TRUE(package.ok()) << package.error().text;
  EXPECT_EQ(std::string(package->begin(), package->end()), "abcdefghi");
  // One progress event per received piece, with that piece's length and the declared total, then a
  // single DOWNLOADED status last.
  EXPECT_EQ(events.events(), (std::vector<std::string>{R"({"chunkLength":3,"contentLength":9})",
                                                    R"({"chunkLength":4,"contentLength":9})",
                                                    R"({"chunkLength":2,"contentLength":9})",
                                                    R"({"status":"DOWNLOADED","error":null})"}));
  const HttpRequest request = http.requests().at(0);
  // Header values checked by position: first the accept type for a binary body, then the same user
  // agent as the check.
  EXPECT_EQ(request.headers.at(0).value, "application/octet-stream");
  EXPECT_EQ(request.headers.at(1).value, "kovra/updater");
  EXPECT_EQ(request.max_redirects, 5u);
}

TEST(PackageDownload, FailuresCarryTheirPrefixes) {
  // Any non-success status, including 302, fails with "Network error:" and the reason phrase. 599
  // has no phrase, so it shows "<unknown status code>". Transport failures, before or mid-body,
  // get the "Kovra API error: Network Error:" prefix.
  const std::pair<ScriptedResponse, std::string> cases[] = {
      {answer(404, "missing"), "Network error: Download request failed with status: 404 Not Found"},
      {answer(500), "Network error: Download request failed with status: 500 Internal Server Error"},
      {answer(302), "Network error: Download request failed with status: 302 Found"},
      {answer(599), "Network error: Download request failed with status: 599 <unknown status code>"},
      {no_response("Could not resolve host: a.example"), "Kovra API error: Network Error: Could not resolve host: a.example"},
      {ScriptedResponse{200, {}, {"ab"}, "transfer closed with 7 bytes remaining to read"},
       "Kovra API error: Network Error: transfer closed with 7 bytes remaining to read"},
  };
  const testing::FakeSystem system;
  for (const auto& [response, text] : cases) {
    FakeHttpClient http;
    http.scripts["https://a.example/p"] = response;
    testing::RecordingUpdateEvents events;
    auto package = download_package(http, "https://a.example/p", events, std::nullopt, system);
    ASSERT_FALSE(package.ok()) << text;
    EXPECT_EQ(package.error().text, text);
    // No failing download may report DOWNLOADED.
    for (const std::string& event : events.events()) EXPECT_EQ(event.find("DOWNLOADED"), std::string::npos) << text;
  }
}

TEST(PackageDownload, WithoutALengthTheBufferGrowsAsTheBodyArrives) {
  const testing::FakeSystem system;
  FakeHttpClient http;
  std::vector<std::string> pieces;
  std::string whole;
  for (int i = 0; i < 5; ++i) {
    // Five pieces of 700,000 bytes, 3,500,000 bytes in all, each filled with one letter from 'a'
    // to 'e'.
    pieces.emplace_back(700'000, static_cast<char>('a' + i));
    whole += pieces.back();
  }
  // "12x" is not a number, so the total counts as unknown and shows as null.
  http.scripts["https://a.example/p"] = ScriptedResponse{200, {{"Content-Length", "12x"}}, pieces, {}};
  testing::RecordingUpdateEvents events;
  auto package = download_package(http, "https://a.example/p", events, std::nullopt, system);
  ASSERT_TRUE(package.ok()) << package.error().text;
  EXPECT_TRUE(std::string(package->begin(), package->end()) == whole);
  EXPECT_EQ(events.events().front(), R"({"chunkLength":700000,"contentLength":null})");
  // Five progress events plus the DOWNLOADED status.
  EXPECT_EQ(events.events().size(), 6u);
}

TEST(PackageDownload, ContentLengthCountsOnlyWhenItReadsAsANumber) {
  // Accepted are plain digits with at most one leading '+', up to UINT64_MAX. Rejected are an
  // absent or empty value, a minus sign, trailing or embedded characters, leading whitespace, a
  // doubled sign, UINT64_MAX + 1, non-ASCII text and a hex prefix.
  const std::pair<std::optional<std::string>, std::optional<std::uint64_t>> cases[] = {
      {"1234", 1234},        {"+5", 5},           {"0", 0},        {"18446744073709551615", UINT64_MAX},
      {std::nullopt, {}},    {"", {}},            {"-1", {}},      {"12a", {}},
      {"1 2", {}},           {"\t7", {}},         {"++5", {}},     {"18446744073709551616", {}},
      {"caf\xC3\xA9", {}},   {"0x10", {}},
  };
  for (const auto& [value, total] : cases) {
    // An absent header is passed as a null pointer.
    EXPECT_EQ(read_content_length(value ? &*value : nullptr), total) << (value ? *value : "(none)");
  }
}

}  // namespace
}  // namespace orvalia
