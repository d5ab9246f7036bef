#pragma once
// A response of the Http group as the page receives it: collected with a bound on its size, then
// written as the answer's JSON text (url, status, headers, rawHeaders and data by the response
// type) without building a tree of the body.
#include <cstddef>
#include <span>
#include <string>

#include "../../http/http_client.hpp"
#include "../../result.hpp"
#include "http_request_reader.hpp"

namespace orvalia {

// "response body too large: ..." for a response whose answer would pass `limit` bytes.
std::string response_too_large_text(std::size_t limit);

// Keeps the final response's head and body. Stops the transfer once the body alone passes the
// limit: every response type writes at least one byte of answer per byte of body.
class PageResponseCollector final : public HttpResponseReader {
 public:
  explicit PageResponseCollector(std::size_t answer_limit) : m_limit(answer_limit) {}

  bool on_head(const HttpResponseHead& head) override;
  bool on_body(std::span<const std::uint8_t> piece) override;

  bool too_large() const { return m_too_large; }
  const HttpResponseHead& head() const { return m_head; }
  std::string take_body() { return std::move(m_body); }

 private:
  std::size_t m_limit;
  HttpResponseHead m_head;
  std::string m_body;
  bool m_too_large = false;
};

// The answer's JSON text, or the failure the page receives: a body that does not read as JSON when
// JSON is asked for, or an answer longer than `limit` bytes.
Result<std::string> response_answer(const HttpResponseHead& head, std::string body, ResponseType type,
                                    std::size_t limit);

}  // namespace orvalia
