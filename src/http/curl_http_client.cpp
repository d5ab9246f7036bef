/*
 * Implements the HTTP client on libcurl's easy interface: every send builds a fresh handle,
 * applies the request's method, body, headers and limits plus the client's trust options, then
 * runs the transfer synchronously. A Transfer object sits between curl's callbacks and the
 * caller's reader, collecting the final response's headers and giving the head before the first
 * body byte, or after the transfer when there is no body. Reader refusals and reader exceptions
 * both stop curl through a write error and are told apart afterwards.
 */
#include "curl_http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <new>

namespace orvalia {

namespace {

// libcurl's global state is made once, before the first transfer of any thread.
void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trimmed(std::string_view text) {
  // Strips the blanks around a header name or value, including the line ending curl leaves on each
  // header line.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// One transfer: collects the headers of each response curl reads (redirects and interim answers
// included), and hands the final one to the reader before its first body byte.
class Transfer {
 public:
  Transfer(CURL* handle, HttpResponseReader& reader) : m_handle(handle), m_reader(reader) {}

  static size_t header_line(char* data, size_t size, size_t count, void* self) {
    static_cast<Transfer*>(self)->on_header_line(std::string_view(data, size * count));
    // Returning the full length tells curl the line was taken; any other count would abort the
    // transfer.
    return size * count;
  }

  static size_t body_piece(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const size_t length = size * count;
    // Returning CURL_WRITEFUNC_ERROR makes curl end with CURLE_WRITE_ERROR, which send then sorts
    // into a stop or a failure.
    return transfer->deliver(std::span(reinterpret_cast<const std::uint8_t*>(data), length)) ? length
                                                                                              : CURL_WRITEFUNC_ERROR;
  }

  // Called once the transfer is over: a response without a body reaches the reader here.
  bool finish_head() { return m_head_given || give_head(); }

  bool stopped() const { return m_stopped; }
  const std::string& failure() const { return m_failure; }

 private:
  void on_header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      m_headers.clear();  // a new response: a redirect or an interim answer came before
      return;
    }
    const auto colon = line.find(':');
    // The blank line ending a header block and any other line without a colon add nothing.
    if (colon == std::string_view::npos) return;
    m_headers.push_back(HttpHeader{trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1))});
  }

  bool give_head() {
    m_head_given = true;
    HttpResponseHead head;
    long status = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    // Example: after a 302 followed to a 200, the status and URL describe the 200, and the headers
    // are only its own because its status line cleared the earlier ones.
    head.status = static_cast<unsigned>(status);
    char* url = nullptr;
    if (curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) head.url = url;
    head.headers = std::move(m_headers);
    return guarded([&] { return m_reader.on_head(head); });
  }

  bool deliver(std::span<const std::uint8_t> piece) {
    if (!m_head_given && !give_head()) return false;
    return guarded([&] { return m_reader.on_body(piece); });
  }

  // Nothing may unwind through libcurl's frames: a throwing reader stops the transfer instead.
  template <class Call>
  bool guarded(Call call) {
    bool go_on = false;
    try {
      go_on = call();
    } catch (const std::bad_alloc&) {
      m_failure = "out of memory";
    } catch (...) {
      m_failure = "the response reader failed";
    }
    // A plain false from the reader is a deliberate stop; an exception leaves a failure text
    // instead and does not mark a stop.
    if (!go_on && m_failure.empty()) m_stopped = true;
    return go_on;
  }

  CURL* m_handle;
  HttpResponseReader& m_reader;
  std::vector<HttpHeader> m_headers;
  bool m_head_given = false;
  bool m_stopped = false;
  std::string m_failure;
};

struct EasyHandle {
  // The handle may be null when curl cannot create one; send checks it before any use.
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  curl_slist* resolve = nullptr;
  curl_mime* form = nullptr;
  // The lists and the form must live until curl_easy_perform returns, so they belong to the same
  // object as the handle.
  ~EasyHandle() {
    curl_mime_free(form);
    curl_slist_free_all(resolve);
    curl_slist_free_all(headers);
    if (handle) curl_easy_cleanup(handle);
  }
};

// The parts as libcurl's form, which quotes names and file names and picks the boundary.
bool set_multipart(EasyHandle& easy, const std::vector<MultipartPart>& parts) {
  easy.form = curl_mime_init(easy.handle);
  if (!easy.form) return false;
  for (const MultipartPart& part : parts) {
    curl_mimepart* out = curl_mime_addpart(easy.form);
    if (!out || curl_mime_name(out, part.name.c_str()) != CURLE_OK ||
        curl_mime_data(out, part.data.data(), part.data.size()) != CURLE_OK ||
        (part.file_name && curl_mime_filename(out, part.file_name->c_str()) != CURLE_OK) ||
        (part.mime && curl_mime_type(out, part.mime->c_str()) != CURLE_OK)) {
      return false;
    }
  }
  return curl_easy_setopt(easy.handle, CURLOPT_MIMEPOST, easy.form) == CURLE_OK;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CurlTrustOptions options) : m_options(std::move(options)) {}

  Status send(const HttpRequest& request, HttpResponseReader& reader) override {
    initialise_curl_once();
    EasyHandle easy;
    if (!easy.handle) return Error{"the HTTP client could not be set up"};
    CURL* h = easy.handle;
    char error_text[CURL_ERROR_SIZE] = {};
    Transfer transfer(h, reader);

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // Signals are off so that timeouts do not depend on signal handlers, which matters when
    // transfers run on worker threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Zero redirects turns following off entirely; otherwise curl fails once more than
    // max_redirects hops are needed.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    if (request.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    if (request.stall) {
      // The transfer fails when its speed stays below bytes_per_second for the whole period.
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.stall->bytes_per_second));
      curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall->period.count()));
    }
    if (m_options.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, m_options.ca_file->c_str());
    for (const std::string& entry : m_options.resolve) {
      curl_slist* grown = curl_slist_append(easy.resolve, entry.c_str());
      if (!grown) return Error{"out of memory"};
      easy.resolve = grown;
    }
    if (easy.resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, easy.resolve);
    // Pieces of up to 256 KiB: fewer calls into the reader on a fast link.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);

    if (!request.multipart.empty()) {
      if (!set_multipart(easy, request.multipart)) return Error{"out of memory"};
      // The form makes curl send POST; any other method name replaces only the verb.
      if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      // curl does not copy these fields; the body stays valid because the request outlives the
      // perform call below.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    for (const HttpHeader& header : request.headers) {
      // "Name;" sends a header whose value is empty; "Name:" would remove curl's own.
      const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      curl_slist* grown = curl_slist_append(easy.headers, line.c_str());
      if (!grown) return Error{"out of memory"};
      easy.headers = grown;
    }
    // No Expect: 100-continue round trip before a body.
    if (!request.body.empty() || !request.multipart.empty()) easy.headers = curl_slist_append(easy.headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::header_line);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::body_piece);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode rc = curl_easy_perform(h);
    if (!transfer.failure().empty()) return Error{transfer.failure()};
    // A write error after the reader chose to stop is a success: the reader already has what it
    // wanted.
    if (rc == CURLE_WRITE_ERROR && transfer.stopped()) return Status::success();
    // curl's detailed message is preferred over the generic text for the code.
    if (rc != CURLE_OK) return Error{error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(rc))};
    // A response without body bytes, such as a HEAD or a 204, reaches the reader only here.
    transfer.finish_head();
    if (!transfer.failure().empty()) return Error{transfer.failure()};
    return Status::success();
  }

 private:
  const CurlTrustOptions m_options;
};

}  // namespace

// Each call gets its own client owning the trust options; the client keeps no handle between
// sends.
std::unique_ptr<HttpClient> make_curl_http_client(CurlTrustOptions options) {
  return std::make_unique<CurlHttpClient>(std::move(options));
}

}  // namespace orvalia
