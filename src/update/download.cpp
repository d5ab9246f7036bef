/*
 * Streams an update package over HTTP into one growing byte buffer, reporting progress for each
 * piece before it is kept. The response reader rejects non-2xx heads, presizes the buffer from a
 * valid Content-Length and otherwise grows it geometrically, letting the system advise each new
 * buffer before data is copied in. download_package turns a bad status or a transport failure into
 * its failure text.
 */
#include "download.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "update_check.hpp"

namespace orvalia {

namespace {

constexpr unsigned download_redirect_limit = 5;

// The smallest buffer made when the length is unknown; it doubles as the body outgrows it.
constexpr std::size_t first_buffer_size = 1u << 20;

class PackageResponse final : public HttpResponseReader {
 public:
  PackageResponse(UpdateEvents& events, const System& system) : m_events(events), m_system(system) {}

  bool on_head(const HttpResponseHead& head) override {
    m_status = head.status;
    // A status outside 200–299 returns false before any buffer is made, and download_package turns
    // it into the status failure.
    if (!succeeded()) return false;
    m_total = read_content_length(head.header("Content-Length"));
    // Room for the whole package at once; an announced size that cannot be had is only a hint.
    if (m_total && *m_total <= SIZE_MAX) {
      // An allocation failure here is swallowed, leaving growth to on_body; the SIZE_MAX test
      // keeps a 64-bit length from wrapping on a narrower size_t.
      try {
        grow_to(static_cast<std::size_t>(*m_total));
      } catch (const std::exception&) {
      }
    }
    return true;
  }

  bool on_body(std::span<const std::uint8_t> piece) override {
    m_events.progress(piece.size(), m_total);
    const std::size_t needed = m_package.size() + piece.size();
    // Growth takes the largest of what is needed, twice the capacity and 1 MiB: from empty, a 16
    // KiB piece gives 1 MiB, and outgrowing that gives 2 MiB.
    if (needed > m_package.capacity()) grow_to(std::max({needed, 2 * m_package.capacity(), first_buffer_size}));
    m_package.insert(m_package.end(), piece.begin(), piece.end());
    return true;
  }

  std::optional<unsigned> status() const { return m_status; }
  bool succeeded() const { return m_status && *m_status >= 200 && *m_status <= 299; }
  Package take() { return std::move(m_package); }

 private:
  // A new buffer of that capacity, advised before anything is written into it.
  void grow_to(std::size_t capacity) {
    Package bigger;
    bigger.reserve(capacity);
    // The advice covers the full reserved capacity, which may exceed the request, and comes before
    // the old bytes are copied in.
    m_system.advise_large_buffer(std::span(bigger.data(), bigger.capacity()));
    bigger.insert(bigger.end(), m_package.begin(), m_package.end());
    m_package.swap(bigger);
  }

  UpdateEvents& m_events;
  const System& m_system;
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
    // Rejects a digit that would push total past UINT64_MAX, so "18446744073709551615" is read and
    // "18446744073709551616" is not.
    if (total > (UINT64_MAX - digit) / 10) return std::nullopt;
    total = total * 10 + digit;
  }
  return total;
}

Result<Package> download_package(HttpClient& http, const std::string& url, UpdateEvents& events,
                                 std::optional<StallLimit> stall, const System& system) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", updater_user_agent}};
  request.max_redirects = download_redirect_limit;
  request.stall = stall;
  PackageResponse response(events, system);
  const Status sent = http.send(request, response);
  // The status is checked before the transport result, so a refused head reports its status even
  // if send also reports a failure.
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
