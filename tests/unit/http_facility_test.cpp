// The Http group on a scripted HTTP client: the reader's texts, the checks in their order, the
// request as the client receives it, the response as the page receives it, and its size bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "facility_fixture.hpp"
#include "temp_folder.hpp"

namespace orvalia {
namespace {

namespace fs = std::filesystem;

using testing::Answer;
using testing::answer;
using testing::failure;
using testing::FacilitiesTest;
using testing::no_response;
using testing::ok;
using testing::ScriptedResponse;

// The application's own origin; scripts are keyed by the full URL text, so a request reaches a
// script only when the facility sends exactly that text. The cases below show the scope refusing
// any other scheme, host or port.
const std::string app = "https://app.orvalia.test";

// Adds a temporary folder holding one file inside a subfolder and one loose file beside it, so
// Form bodies have real files to read or refuse.
class HttpFacility : public FacilitiesTest {
 protected:
  HttpFacility() {
    fs::create_directories(folder / "dropped");
    // Both files hold the same nine bytes, which the multipart test later reads back as an
    // uploaded part's data.
    for (const char* name : {"dropped/note.txt", "loose.txt"}) std::ofstream(folder / name) << "contenido";
  }

  // Options default to null, which the facility takes as no options, as the plain createClient
  // calls show. The answer must be an unsigned number, the client's id.
  std::uint32_t create_client(json options = nullptr) {
    const Answer created = call("Http", {{"cmd", "createClient"}, {"options", options}});
    EXPECT_TRUE(created.success && created.value.is_number_unsigned()) << created;
    return created.value.get<std::uint32_t>();
  }

  // The options go through unchanged, so tests can feed malformed ones as well as valid ones.
  Answer request(std::uint32_t client, json options) {
    return call("Http", {{"cmd", "httpRequest"}, {"client", client}, {"options", std::move(options)}});
  }

  // What the client was asked for by the one request made.
  HttpRequest sent() {
    // A copy taken under the fake's lock. Exactly one request is expected, so a test making
    // several must reset the fake between them, as the body-type loop does; with none recorded, an
    // empty request comes back so the checks that follow fail on values.
    const auto requests = http.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? HttpRequest{} : requests.back();
  }

  testing::TempFolder temp;
  const fs::path folder = temp.path();
};

// The first header whose name matches exactly, case included. "(none)" marks absence, so a test
// can tell a missing header from one with an empty value.
std::string header(const HttpRequest& request, const std::string& name) {
  for (const HttpHeader& h : request.headers) {
    if (h.name == name) return h.value;
  }
  return "(none)";
}

TEST_F(HttpFacility, ClientsAreMadeWithRandomIdsAndDropped) {
  const std::uint32_t first = create_client();
  // A timeout given as seconds plus nanos, 3 and 500,000,000, reaches the client as 3500 ms.
  const std::uint32_t second = create_client({{"maxRedirections", 2}, {"connectTimeout", {{"secs", 3}, {"nanos", 500'000'000}}}});
  EXPECT_NE(first, second);
  http.scripts[app + "/x"] = answer(200, "null");
  EXPECT_TRUE(request(second, {{"method", "GET"}, {"url", app + "/x"}}).success);
  // Both reads see the same single recorded request.
  EXPECT_EQ(sent().max_redirects, 2u);
  EXPECT_EQ(sent().connect_timeout, std::chrono::milliseconds(3500));

  EXPECT_EQ(call("Http", {{"cmd", "dropClient"}, {"client", second}}), ok(nullptr));
  // Dropping an id that is already gone answers ok rather than failing.
  EXPECT_EQ(call("Http", {{"cmd", "dropClient"}, {"client", second}}), ok(nullptr));  // already gone: ignored
  // The dropped id now gets the same text as an id that was never made.
  EXPECT_EQ(request(second, {{"method", "GET"}, {"url", app + "/x"}}), failure("http client dropped or not initialized"));
  // Dropping one client leaves its sibling working.
  EXPECT_TRUE(request(first, {{"method", "GET"}, {"url", app + "/x"}}).success);
}

// Each case passes the earlier checks and fails a later one. A URL outside the scope is refused
// even with an unknown client, so the scope comes first; then the client lookup; then the Form's
// file paths.
TEST_F(HttpFacility, ChecksComeInTheirOrder) {
  const std::uint32_t client = create_client();
  // Only one client exists, so any other id names none.
  const std::uint32_t missing = client + 1;
  policy->allow_path(folder / "dropped", true);
  const std::string dropped = (folder / "dropped" / "note.txt").string();
  const std::string loose = (folder / "loose.txt").string();
  // This names the allowed file through a parent step, yet it is refused, as is a relative path.
  const std::string climbing = (folder / "dropped" / ".." / "dropped" / "note.txt").string();
  // A Form body with one field, "file", whose part reads from the given path.
  const auto form = [](const std::string& path) {
    return json{{"type", "Form"}, {"payload", {{"file", {{"file", path}}}}}};
  };
  const std::string url_refused = "url not allowed on the configured scope: ";
  struct Case {
    std::uint32_t client;
    std::string url;
    json body;
    std::string refusal;
  };
  const Case cases[] = {
      {missing, "https://foreign.test/x", nullptr, url_refused + "https://foreign.test/x"},
      {missing, "http://app.orvalia.test/x", nullptr, url_refused + "http://app.orvalia.test/x"},
      {client, "https://orvalia.test/x", nullptr, url_refused + "https://orvalia.test/x"},
      {client, "https://app.orvalia.test:8443/x", nullptr, url_refused + "https://app.orvalia.test:8443/x"},
      {missing, app + "/x", form(loose), "http client dropped or not initialized"},
      {client, app + "/x", form(loose), "path not allowed on the configured scope: " + loose},
      {client, app + "/x", form(climbing), "path not allowed on the configured scope: " + climbing},
      {client, app + "/x", form("relative/note.txt"), "path not allowed on the configured scope: relative/note.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request(c.client, {{"method", "POST"}, {"url", c.url}, {"body", c.body}}), failure(c.refusal)) << c.url;
  }
  // None of the refused calls reached the client.
  EXPECT_TRUE(http.requests().empty());

  http.scripts[app + "/x"] = answer(200, "\"ok\"");
  // The file inside the allowed folder passes every check once a script exists for the URL.
  EXPECT_TRUE(request(client, {{"method", "POST"}, {"url", app + "/x"}, {"body", form(dropped)}}).success);
}

TEST_F(HttpFacility, ReadingFailuresHaveTheReadersTexts) {
  const std::uint32_t client = create_client();
  const json get = {{"method", "GET"}, {"url", app + "/x"}};
  // Copies the valid GET options and replaces one key, so each case differs from a valid request
  // in one place only.
  const auto with = [&](const char* key, json value) {
    json options = get;
    options[key] = std::move(value);
    return options;
  };
  struct Case {
    json message;
    std::string answer;
  };
  // Notable texts: a body type named "Http" gets the module text rather than the unknown-variant
  // one; a CR LF in a header value or a newline in a part's mime fails as a header value; a
  // negative timeout gets the same text as a wrongly typed one.
  const Case cases[] = {
      {{{"cmd", "fetch"}}, "unknown variant `fetch`, expected one of `createClient`, `dropClient`, `httpRequest`"},
      {{{"cmd", "httpRequest"}, {"options", get}}, "missing field `client`"},
      {{{"cmd", "httpRequest"}, {"client", client}}, "missing field `options`"},
      {{{"cmd", "httpRequest"}, {"client", -1}, {"options", get}}, "invalid type: integer `-1`, expected u32"},
      {{{"cmd", "dropClient"}, {"client", "1"}}, "invalid type: string \"1\", expected u32"},
      {{{"cmd", "createClient"}, {"options", {{"maxRedirections", "x"}}}}, "invalid type: string \"x\", expected usize"},
      {{{"cmd", "createClient"}, {"options", {{"connectTimeout", {{"secs", 1}}}}}}, "missing field `nanos`"},
      {{{"cmd", "createClient"}, {"options", {{"connectTimeout", "1s"}}}},
       "invalid type: string \"1s\", expected a whole number of seconds or an object with `secs` and `nanos`"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", {{"url", app}}}}, "missing field `method`"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("method", "GE T")}}, "invalid HTTP method"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("url", "/relative")}},
       "invalid value: string \"/relative\", expected a URL (Bad scheme)"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("headers", {{"X Bad", "1"}})}},
       "invalid HTTP header name"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("headers", {{"X-Split", "a\r\nInjected: 1"}})}},
       "failed to parse header value"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("headers", {{"X-Number", 1}})}},
       "invalid type: integer `1`, expected a string"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("query", {"a"})}},
       "invalid type: sequence, expected a map"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("body", {{"type", "Xml"}, {"payload", ""}})}},
       "unknown variant `Xml`, expected one of `Form`, `Json`, `Text`, `Bytes`"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("body", {{"type", "Http"}, {"payload", ""}})}},
       "The `Http` module is not enabled. You must enable one of its APIs in the allowlist."},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("body", {{"type", "Text"}})}},
       "missing field `payload`"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("body", {{"type", "Bytes"}, {"payload", {1, 256}}})}},
       "invalid value: integer `256`, expected u8"},
      {{{"cmd", "httpRequest"},
        {"client", client},
        {"options", with("body", {{"type", "Form"}, {"payload", {{"f", {{"file", "x"}, {"mime", "a\nb"}}}}}})}},
       "failed to parse header value"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("responseType", 4)}},
       "invalid value: integer `4`, expected one of `1`, `2`, `3`"},
      {{{"cmd", "httpRequest"}, {"client", client}, {"options", with("timeout", -5)}},
       "invalid type: integer `-5`, expected a whole number of seconds or an object with `secs` and `nanos`"},
  };
  // call wraps each message under "message", as the bridge sends it.
  for (const Case& c : cases) EXPECT_EQ(call("Http", c.message), failure(c.answer)) << c.message.dump();
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(HttpFacility, TheRequestCarriesWhatThePageAskedFor) {
  // A zero limit must reach the client as zero, not as unset.
  const std::uint32_t client = create_client({{"maxRedirections", 0}});
  // Added after the URL's own query, in the map's order.
  const std::string target = app + "/api/items?page=2&empty=&q=a%20b%26c";
  http.scripts[target] = answer(200, "{}");
  // A plain number timeout is whole seconds: 2 becomes 2000 ms.
  const Answer answered = request(client, {{"method", "PATCH"},
                                           {"url", app + "/api/items?page=2"},
                                           {"query", {{"q", "a b&c"}, {"empty", ""}}},
                                           {"headers", {{"Accept", "application/json"}, {"X-Empty", ""}}},
                                           {"timeout", 2},
                                           {"responseType", 1}});
  EXPECT_TRUE(answered.success) << answered;
  const HttpRequest r = sent();
  EXPECT_EQ(r.method, "PATCH");
  EXPECT_EQ(r.url, target);
  EXPECT_EQ(header(r, "Accept"), "application/json");
  // An empty header value is sent, not dropped.
  EXPECT_EQ(header(r, "X-Empty"), "");
  EXPECT_EQ(r.max_redirects, 0u);
  EXPECT_EQ(r.timeout, std::chrono::milliseconds(2000));
  EXPECT_TRUE(r.body.empty());
}

TEST_F(HttpFacility, EveryBodyTypeIsSentWithItsContentType) {
  const std::uint32_t client = create_client();
  http.scripts[app + "/echo"] = answer(200, "{}");
  // Only the note itself is allowed here, not its folder.
  policy->allow_path(folder / "dropped" / "note.txt", false);
  const std::string dropped = (folder / "dropped" / "note.txt").string();
  struct Case {
    const char* name;
    json body;
    json headers;
    std::string content_type;
    std::string data;
  };
  // The JSON body is compact and keeps é as UTF-8. A content-type from the page, in lower case,
  // replaces the default. Text fields of a form are percent-encoded from their UTF-8 bytes.
  const Case cases[] = {
      {"json", {{"type", "Json"}, {"payload", {{"a", {1, "é"}}}}}, nullptr, "application/json", R"({"a":[1,"é"]})"},
      {"json of the page's type", {{"type", "Json"}, {"payload", 5}}, {{"content-type", "application/x-custom"}},
       "application/x-custom", "5"},
      {"text", {{"type", "Text"}, {"payload", "hola"}}, nullptr, "text/plain; charset=utf-8", "hola"},
      {"bytes", {{"type", "Bytes"}, {"payload", {0, 1, 255}}}, nullptr, "application/octet-stream",
       std::string("\x00\x01\xff", 3)},
      {"form of texts", {{"type", "Form"}, {"payload", {{"name", "Ana María"}, {"q", "a&b=c"}}}}, nullptr,
       "application/x-www-form-urlencoded", "name=Ana%20Mar%C3%ADa&q=a%26b%3Dc"},
  };
  for (const Case& c : cases) {
    // Reset clears the scripts as well as the requests, hence the script is set again, and sent
    // sees only this case's request.
    http.reset();
    http.scripts[app + "/echo"] = answer(200, "{}");
    const Answer answered = request(client, {{"method", "POST"}, {"url", app + "/echo"}, {"body", c.body}, {"headers", c.headers}});
    EXPECT_TRUE(answered.success) << c.name << answered;
    const HttpRequest r = sent();
    // Without page headers the facility's own header is named "Content-Type"; with them, the
    // page's lower-case name is the one looked up.
    EXPECT_EQ(header(r, c.headers.is_null() ? "Content-Type" : "content-type"), c.content_type) << c.name;
    EXPECT_EQ(r.body, c.data) << c.name;
    EXPECT_TRUE(r.multipart.empty()) << c.name;
  }

  // Files and bytes make a multipart form; the client writes its type with the boundary.
  http.reset();
  http.scripts[app + "/echo"] = answer(200, "{}");
  // Text, a byte array, a file reference with mime and name, and inline bytes under "file". A file
  // or bytes part turns the form into multipart.
  const json payload = {{"note", "hola"},
                        {"raw", {104, 105}},
                        {"upload", {{"file", dropped}, {"mime", "text/plain"}, {"fileName", "nota.txt"}}},
                        {"inline", {{"file", {120}}}}};
  EXPECT_TRUE(request(client, {{"method", "POST"},
                               {"url", app + "/echo"},
                               {"headers", {{"Content-Type", "multipart/form-data"}}},
                               {"body", {{"type", "Form"}, {"payload", payload}}}})
                  .success);
  const HttpRequest r = sent();
  // The page's multipart Content-Type is not passed on.
  EXPECT_EQ(header(r, "Content-Type"), "(none)");
  ASSERT_EQ(r.multipart.size(), 4u);
  // Finds a part by name; the order of the parts is not checked.
  const auto part = [&](const std::string& name) {
    return *std::find_if(r.multipart.begin(), r.multipart.end(), [&](const MultipartPart& p) { return p.name == name; });
  };
  EXPECT_EQ(part("note").data, "hola");
  // The byte array reaches the part as raw bytes.
  EXPECT_EQ(part("raw").data, "hi");
  // The file part carries the note's content read from disk.
  EXPECT_EQ(part("upload").data, "contenido");
  EXPECT_EQ(part("upload").mime, "text/plain");
  EXPECT_EQ(part("upload").file_name, "nota.txt");
  EXPECT_EQ(part("inline").data, "x");
  // The upload took the page's fileName rather than the name on disk, while inline bytes carry
  // none.
  EXPECT_EQ(part("inline").file_name, std::nullopt);
}

TEST_F(HttpFacility, TheResponseHasHeadersRawHeadersAndDataByType) {
  const std::uint32_t client = create_client();
  // Set-Cookie appears twice, in two cases of spelling.
  http.scripts[app + "/r"] = answer(201, std::string("{\"a\": [1, \"\xc3\xa9\"]}\n"),
                                   {{"Content-Type", "application/json"}, {"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}});
  http.scripts[app + "/bin"] = answer(200, std::string("h\xffi", 3));
  // rawHeaders lists every value under its lower-case name, in arrival order.
  const json raw_headers = {{"content-type", {"application/json"}}, {"set-cookie", {"a=1", "b=2"}}};
  struct Case {
    std::string path;
    int type;
    json data;
  };
  // Type 1 parses the body as JSON, 2 gives text, and 3 gives one number per byte.
  const Case cases[] = {
      {"/r", 1, {{"a", {1, "é"}}}},
      {"/r", 2, "{\"a\": [1, \"é\"]}\n"},
      {"/r", 3, json::array({123, 34, 97, 34, 58, 32, 91, 49, 44, 32, 34, 195, 169, 34, 93, 125, 10})},
      {"/bin", 2, "h\xef\xbf\xbdi"},  // not UTF-8: a replacement character
      {"/bin", 3, {104, 255, 105}},
  };
  for (const Case& c : cases) {
    const Answer answered = request(client, {{"method", "GET"}, {"url", app + c.path}, {"responseType", c.type}});
    ASSERT_TRUE(answered.success) << c.path << " " << c.type << answered;
    EXPECT_EQ(answered.value["data"], c.data) << c.path << " " << c.type;
    EXPECT_EQ(answered.value["url"], app + c.path);
    if (c.path == "/r") {
      EXPECT_EQ(answered.value["status"], 201);
      // The plain headers keep one value per lower-case name, the last one: b=2.
      EXPECT_EQ(answered.value["headers"], json({{"content-type", "application/json"}, {"set-cookie", "b=2"}}));
      EXPECT_EQ(answered.value["rawHeaders"], raw_headers);
    }
  }
  const Answer unreadable = request(client, {{"method", "GET"}, {"url", app + "/bin"}, {"responseType", 1}});
  EXPECT_FALSE(unreadable.success);
  // The body does not parse as JSON. Only the prefix is checked, since the decoder's detail
  // follows it.
  EXPECT_EQ(unreadable.value.get<std::string>().rfind("Network Error: error decoding response body: ", 0), 0u)
      << unreadable;

  http.scripts[app + "/down"] = no_response("Could not resolve host: app.orvalia.test");
  // With no response at all, the client's own message comes back after "Network Error: ".
  EXPECT_EQ(request(client, {{"method", "GET"}, {"url", app + "/down"}}),
            failure("Network Error: Could not resolve host: app.orvalia.test"));
}

TEST_F(HttpFacility, AResponseTooLargeToAnswerFailsWithItsText) {
  const std::uint32_t client = create_client();
  const std::string too_large = "response body too large: the answer to the page would be longer than " +
                                std::to_string(http_answer_limit) + " bytes";
  // A body longer than the limit stops the transfer at the piece that passes it.
  ScriptedResponse endless = answer(200);
  // 200 pieces of 1024 bytes make 204,800 bytes against a limit of 65,536. The failure set after
  // the pieces never shows in the answer; the size text does.
  endless.pieces.assign(200, std::string(1024, 'a'));
  endless.failure = "the transfer went on past the limit";
  http.scripts[app + "/endless"] = endless;
  EXPECT_EQ(request(client, {{"method", "GET"}, {"url", app + "/endless"}, {"responseType", 2}}), failure(too_large));

  // Bytes write up to four characters each: a body within the limit can still make too long an answer.
  http.scripts[app + "/bytes"] = answer(200, std::string(http_answer_limit / 2, '\xff'));
  EXPECT_EQ(request(client, {{"method", "GET"}, {"url", app + "/bytes"}, {"responseType", 3}}), failure(too_large));
  // Escapes make a text longer too.
  http.scripts[app + "/quotes"] = answer(200, std::string(http_answer_limit / 2 + 1, '"'));
  EXPECT_EQ(request(client, {{"method", "GET"}, {"url", app + "/quotes"}, {"responseType", 2}}), failure(too_large));

  // Just under the limit is answered in full.
  http.scripts[app + "/fits"] = answer(200, std::string(http_answer_limit - 200, 'b'));
  const Answer fits = request(client, {{"method", "GET"}, {"url", app + "/fits"}, {"responseType", 2}});
  ASSERT_TRUE(fits.success);
  EXPECT_EQ(fits.value["data"].get<std::string>().size(), http_answer_limit - 200);
}

// A client that holds every request until the test lets it go (or a bounded time has passed).
class HeldHttpClient final : public HttpClient {
 public:
  // Sends go to the inner client once released, so the scripts and the record stay the fake's.
  explicit HeldHttpClient(HttpClient& inner) : m_inner(inner) {}
  // Signals arrival on the same condition variable the test waits on, then waits up to ten seconds
  // for release. The lock is left before the inner send, so release and wait_for_arrival never
  // wait behind a transfer.
  Status send(const HttpRequest& request, HttpResponseReader& reader) override {
    {
      std::unique_lock lock(m_lock);
      m_arrived = true;
      m_changed.notify_all();
      m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_released; });
    }
    return m_inner.send(request, reader);
  }
  // True once a send has begun; false after ten seconds with none.
  bool wait_for_arrival() {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_arrived; });
  }
  // Lets every held send go, including any that arrive later.
  void release() {
    const std::lock_guard lock(m_lock);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  HttpClient& m_inner;
  std::mutex m_lock;  // guards m_arrived and m_released
  std::condition_variable m_changed;
  bool m_arrived = false;
  bool m_released = false;
};

// While a request waits inside the client, a call to another group must still be answered.
TEST_F(HttpFacility, ARequestInFlightHoldsUpNoOtherCall) {
  HeldHttpClient held(http);
  // Facilities built around the held client. The notifier is left empty, since nothing here
  // notifies.
  Facilities own{FacilityServices{config, *policy, shell, windows, system, pool, &programs, &held, {}, http_answer_limit}};
  http.scripts[app + "/slow"] = answer(200, "\"late\"");
  // Like send in the fixture, but on these facilities; the success flag is not kept.
  const auto ask = [&](const std::string& group, json message) {
    auto box = std::make_shared<testing::AnswerBox>();
    own.handle(PageCall{"main", "kovra", {{"message", std::move(message)}}, AnswerChannel([box](bool, std::string text) {
                          const std::lock_guard guard(box->lock);
                          ++box->count;
                          box->value = json::parse(text);
                          box->changed.notify_all();
                        })},
               group);
    return box;
  };
  auto created = ask("Http", {{"cmd", "createClient"}});
  ASSERT_TRUE(answered(*created));
  auto slow = ask("Http", {{"cmd", "httpRequest"}, {"client", created->value}, {"options", {{"method", "GET"}, {"url", app + "/slow"}}}});
  // Waits until the request sits inside the held client, so the next call is made while it is in
  // flight.
  ASSERT_TRUE(held.wait_for_arrival());
  auto version = ask("App", {{"cmd", "getAppVersion"}});
  // answered drains the main-thread work, so the version call is answered while the request is
  // still held.
  ASSERT_TRUE(answered(*version));
  EXPECT_EQ(version->value, "0.1.0");
  {
    const std::lock_guard guard(slow->lock);
    // Read under the box lock: the held request has not answered.
    EXPECT_EQ(slow->count, 0);
  }
  held.release();
  ASSERT_TRUE(answered(*slow));
  // With no responseType given, the body was read as JSON, so the script's quoted text arrives as
  // the string late.
  EXPECT_EQ(slow->value["data"], "late");
}

}  // namespace
}  // namespace orvalia
