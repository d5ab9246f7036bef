#include "download.hpp"

#include <algorithm>
#include <new>

#include "update_check.hpp"

namespace orvalia {

namespace {

constexpr unsigned download_redirect_limit = 5;

class PackageResponse final : public HttpResponseReader {
 public:
  explicit PackageResponse(UpdateEvents& events) : m_events(events) {}

  bool on_head(const HttpResponseHead& head) override {
    m_status = head.status;
    if (!succeeded()) return false;
    m_total = read_content_length(head.header("Content-Length"));
    if (m_total) {
      // Room for the whole package at once; an announced size that cannot be had is only a hint.
      try {
        m_package.reserve(static_cast<std::size_t>(*m_total));
      } catch (const std::exception&) {
      }
    }
    return true;
  }

  bool on_body(std::span<const std::uint8_t> piece) override {
    m_events.progress(piece.size(), m_total);
    m_package.insert(m_package.end(), piece.begin(), piece.end());
    return true;
  }

  std::optional<unsigned> status() const { return m_status; }
  bool succeeded() const { return m_status && *m_status >= 200 && *m_status <= 299; }
  Package take() { return std::move(m_package); }

 private:
  UpdateEvents& m_events;
  std::optional<unsigned> m_status;
  std::optional<std::uint64_t> m_total;
  Package m_package;
};

}  // namespace

std::optional<std::uint64_t> read_content_length(const std::string* value) {
  if (!value) return std::nullopt;
  const bool visible = std::ranges::all_of(*value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
  if (!visible) return std::nullopt;
  std::string_view digits(*value);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t total = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (total > (UINT64_MAX - digit) / 10) return std::nullopt;
    total = total * 10 + digit;
  }
  return total;
}

Result<Package> download_package(HttpClient& http, const std::string& url, UpdateEvents& events,
                                 std::optional<StallLimit> stall) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", updater_user_agent}};
  request.max_redirects = download_redirect_limit;
  request.stall = stall;
  PackageResponse response(events);
  const Status sent = http.send(request, response);
  if (response.status() && !response.succeeded()) {
    const unsigned status = *response.status();
    const auto phrase = reason_phrase(status);
    return Error{"Network error: Download request failed with status: " + std::to_string(status) + " " +
                 std::string(phrase ? *phrase : "<unknown status code>")};
  }
  if (!sent) return Error{"Kovra API error: Network Error: " + sent.error_text()};
  events.status(update_status::downloaded, std::nullopt);
  return response.take();
}

}  // namespace orvalia
