/*
 * Runs the Http group: it creates and drops clients in the client table, and sends the page's
 * requests through the system's HTTP client. A request is read, its URL and form file paths are
 * checked against the origin policy, and it is matched to its client's settings. It is then turned
 * into the client's request, with files read and content types chosen, and sent into a size-capped
 * collector whose head and body become the page's answer.
 */
#include "http_facility.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../http/http_client.hpp"
#include "../origin_policy.hpp"
#include "http_request_reader.hpp"
#include "http_response_answer.hpp"

namespace orvalia {

namespace {

bool has_parent_component(const std::filesystem::path& path) {
  for (const auto& component : path) {
    // Any ".." component refuses the path, whatever the policy would say of it.
    if (component == "..") return true;
  }
  return false;
}

std::filesystem::path path_of(const std::string& utf8) {
  // The page's text is taken as UTF-8 on every platform, not in the native narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

Result<std::string> read_file(const std::string& path) {
  std::ifstream in(path_of(path), std::ios::binary);
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed and not at its end, which gives this
  // error.
  if (!in.good() && !in.eof()) return Error{"failed to read the file " + path};
  return contents;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // ASCII letters compare without case, so "content-type" finds "Content-Type".
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

const HttpHeader* find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (same_name(header.name, name)) return &header;
  }
  return nullptr;
}

// The page's content type wins; without one, the body's own.
void default_content_type(std::vector<HttpHeader>& headers, std::string type) {
  if (!find_header(headers, "Content-Type")) headers.push_back(HttpHeader{"Content-Type", std::move(type)});
}

// A form travels as multipart/form-data when it carries bytes or files, or when the page asks for
// that type; otherwise as application/x-www-form-urlencoded.
bool sent_as_multipart(const PageHttpBody& body, const std::vector<HttpHeader>& headers) {
  const HttpHeader* type = find_header(headers, "Content-Type");
  // This is a prefix test, so "multipart/form-data; boundary=x" counts too.
  if (type && type->value.rfind("multipart/form-data", 0) == 0) return true;
  return std::any_of(body.form.begin(), body.form.end(),
                     [](const PageFormPart& part) { return part.kind != PageFormPart::Kind::text; });
}

// The request as the HTTP client sends it; form files are read here.
Result<HttpRequest> client_request(PageHttpRequest page, const HttpClientSettings& settings) {
  HttpRequest request;
  // The query pairs are added to the normalized URL; a failure there ends the request.
  auto url = with_query(page.url.normalized, page.query);
  if (!url) return url.error();
  request.url = std::move(*url);
  request.method = std::move(page.method);
  request.headers = std::move(page.headers);
  request.max_redirects = settings.max_redirects;
  request.connect_timeout = settings.connect_timeout;
  request.timeout = page.timeout;

  PageHttpBody& body = page.body;
  switch (body.kind) {
    case PageHttpBody::Kind::none:
      break;
    case PageHttpBody::Kind::json_text:
    case PageHttpBody::Kind::text:
    case PageHttpBody::Kind::bytes:
      // Without a page Content-Type, JSON gets application/json, text gets UTF-8 text/plain and
      // bytes get application/octet-stream.
      default_content_type(request.headers, body.kind == PageHttpBody::Kind::json_text ? "application/json"
                                            : body.kind == PageHttpBody::Kind::text    ? "text/plain; charset=utf-8"
                                                                                       : "application/octet-stream");
      request.body = std::move(body.data);
      break;
    case PageHttpBody::Kind::form:
      if (!sent_as_multipart(body, request.headers)) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (PageFormPart& part : body.form) pairs.emplace_back(std::move(part.name), std::move(part.value));
        default_content_type(request.headers, "application/x-www-form-urlencoded");
        // Here every part is text, so only names and values travel.
        request.body = form_urlencode(pairs);
        break;
      }
      // The client writes the type with its boundary.
      std::erase_if(request.headers, [](const HttpHeader& h) { return same_name(h.name, "Content-Type"); });
      for (PageFormPart& part : body.form) {
        MultipartPart out{std::move(part.name), std::move(part.value), std::move(part.file_name), std::move(part.mime)};
        if (part.kind == PageFormPart::Kind::file_path) {
          // A file part's value is a path, already checked in request(), and it is replaced by the
          // file's bytes; an unreadable file fails the whole request.
          auto contents = read_file(out.data);
          if (!contents) return contents.error();
          out.data = std::move(*contents);
        }
        request.multipart.push_back(std::move(out));
      }
      break;
  }
  return request;
}

}  // namespace

void HttpFacility::run(FacilityCall call) {
  auto cmd = read_facility_command(call.message, {"createClient", "dropClient", "httpRequest"});
  if (!cmd) return call.refuse_reading(cmd.error().text);
  if (*cmd == "httpRequest") return request(call);
  if (*cmd == "dropClient") {
    auto id = read_client_id(call.message);
    if (!id) return call.refuse_reading(id.error().text);
    m_clients.drop(*id);
    // Dropping an id that names no client still succeeds with null.
    return call.succeed(nullptr);
  }
  // Only createClient is left at this point.
  auto settings = read_client_settings(call.message);
  if (!settings) return call.refuse_reading(settings.error().text);
  // Nothing comes back when the system gives no random bytes or the table finds no free id.
  const auto id = m_clients.add(*settings, m_services.system);
  if (!id) return call.fail("failed to generate a client id");
  call.succeed(*id);
}

void HttpFacility::request(const FacilityCall& call) {
  auto page = read_http_request(call.message);
  if (!page) return call.refuse_reading(page.error().text);

  // The checks, in this order: the URL, the client, the form's files.
  if (!m_services.policy.check_http_url(page->url)) {
    return call.fail("url not allowed on the configured scope: " + page->url.normalized);
  }
  const auto settings = m_clients.find(page->client);
  if (!settings) return call.fail("http client dropped or not initialized");
  for (const PageFormPart& part : page->body.form) {
    if (part.kind != PageFormPart::Kind::file_path) continue;
    const std::filesystem::path path = path_of(part.value);
    if (has_parent_component(path) || !m_services.policy.check_file(path)) {
      return call.fail("path not allowed on the configured scope: " + part.value);
    }
  }
  if (!m_services.http) return call.fail("Network Error: no HTTP client on this system");

  // Kept before page is moved into client_request.
  const ResponseType type = page->response_type;
  auto request = client_request(std::move(*page), *settings);
  if (!request) return call.fail(request.error().text);
  PageResponseCollector collector(m_services.http_answer_limit);
  const Status sent = m_services.http->send(*request, collector);
  // The size check comes before the send status, so an oversized response reports its limit even
  // when sending then failed.
  if (collector.too_large()) return call.fail(response_too_large_text(m_services.http_answer_limit));
  if (!sent) return call.fail("Network Error: " + sent.error_text());
  auto answer = response_answer(collector.head(), collector.take_body(), type, m_services.http_answer_limit);
  if (!answer) return call.fail(answer.error().text);
  // The answer is already JSON text and goes to the page as it is.
  call.answer.resolve_json_text(std::move(*answer));
}

}  // namespace orvalia
