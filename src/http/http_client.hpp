#pragma once
// A small HTTP client: one request, the response streamed to a reader as it arrives. The updater
// uses it for the update check and the package download; the page's Http facility builds on it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../result.hpp"

namespace orvalia {

struct HttpHeader {
  std::string name;
  std::string value;
};

// A transfer that moves fewer than `bytes_per_second` for a whole `period` is abandoned. It bounds
// how long a stalled server can hold the calling thread without capping a slow but live transfer.
struct StallLimit {
  std::uint32_t bytes_per_second = 1;
  std::chrono::seconds period{30};
};

// One part of a multipart/form-data body.
struct MultipartPart {
  std::string name;
  std::string data;
  std::optional<std::string> file_name;  // makes the part a file
  std::optional<std::string> mime;       // its Content-Type line
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  // When not empty, the body is these parts as multipart/form-data (the client writes the
  // Content-Type with its boundary) and `body` is not sent.
  std::vector<MultipartPart> multipart;
  unsigned max_redirects = 10;  // 0: redirects are answers of their own
  std::chrono::milliseconds connect_timeout{30'000};  // connection and TLS handshake
  std::optional<std::chrono::milliseconds> timeout;  // the whole transfer; none: no limit
  std::optional<StallLimit> stall = StallLimit{};
};

struct HttpResponseHead {
  unsigned status = 0;
  std::vector<HttpHeader> headers;  // of the final response, in arrival order
  std::string url;                  // where the redirects ended

  // The first header of that name (compared without regard to case), or nothing.
  const std::string* header(std::string_view name) const;
};

// Receives one response as it arrives, on the thread that sends the request.
class HttpResponseReader {
 public:
  // The final response's status and headers, once, before any piece of its body. false stops
  // the transfer.
  virtual bool on_head(const HttpResponseHead& head) = 0;
  // One piece of the body as the connection delivered it. false stops the transfer.
  virtual bool on_body(std::span<const std::uint8_t> piece) = 0;

 protected:
  ~HttpResponseReader() = default;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Thread-safe; blocks until the transfer ends. Fails with the client's message when no response
  // arrives or the body breaks off; a transfer that the reader stopped is no failure.
  virtual Status send(const HttpRequest& request, HttpResponseReader& reader) = 0;
};

// The standard reason phrase of a status code (IANA's registry), or nothing for a code without one.
std::optional<std::string_view> reason_phrase(unsigned status);

}  // namespace orvalia
