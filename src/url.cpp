/*
 * Parses, normalises and extends URLs through libcurl's URL API. parse_url_once reads a URL into a
 * Url with a lower-case scheme and host, and keeps the port only when it differs from the scheme's
 * default. parse_url repeats that pass until the normalised text stops changing. form_urlencode
 * percent-encodes pairs with curl_easy_escape, and with_query appends them one at a time to a
 * parsed URL's query. UrlHandle frees its handle on every return path.
 */
#include "url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>

namespace orvalia {

namespace {

// curl_url may return null when memory runs out; every user checks handle first.
struct UrlHandle {
  CURLU* handle = curl_url();
  ~UrlHandle() { curl_url_cleanup(handle); }
};

std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  // A missing part and a failed read both give nothing.
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool is_ipv4(std::string_view host) {
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

namespace {

Result<Url> parse_url_once(std::string_view text) {
  UrlHandle url;
  if (!url.handle) return Error{"out of memory"};
  const std::string input(text);
  // CURLU_NON_SUPPORT_SCHEME accepts schemes this libcurl cannot fetch, so such URLs parse rather
  // than fail here.
  if (const CURLUcode rc = curl_url_set(url.handle, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK) {
    return Error{curl_url_strerror(rc)};
  }
  Url out;
  out.scheme = lower(get_part(url.handle, CURLUPART_SCHEME).value_or(""));
  out.host = lower(get_part(url.handle, CURLUPART_HOST).value_or(""));
  if (auto port = get_part(url.handle, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) out.port = std::stoul(*port);
  // An IPv6 host keeps its brackets, so a leading "[" marks it.
  out.host_is_ip = is_ipv4(out.host) || (!out.host.empty() && out.host.front() == '[');
  // The lower-cased host is written back so that the normalised URL carries it.
  if (!out.host.empty()) curl_url_set(url.handle, CURLUPART_HOST, out.host.c_str(), 0);
  // If the URL cannot be read back, the input text is used unchanged.
  out.normalized = get_part(url.handle, CURLUPART_URL, CURLU_NO_DEFAULT_PORT).value_or(input);
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  // A host is percent-decoded before it is read as an address, so one pass may leave a text that
  // reads differently ("3%33" becomes "33", which is the address 0.0.0.33): passes go on until the
  // text stays the same, so that the URL checked is the URL that would be fetched.
  auto url = parse_url_once(text);
  // At most three further passes. Each is compared with the one before, and a parse error ends the
  // loop.
  for (int pass = 0; url && pass < 3; ++pass) {
    auto again = parse_url_once(url->normalized);
    if (again && again->normalized == url->normalized) return again;
    url = std::move(again);
  }
  if (!url) return url.error();
  // Reached only when the text still changed on every pass.
  return Error{"the URL has no stable form"};
}

namespace {

std::string percent_encoded(const std::string& text) {
  // A null result is treated as a failed allocation.
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!escaped) throw std::bad_alloc();
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

}  // namespace

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // "&" goes only between pairs, so an empty list gives an empty text.
    if (!out.empty()) out += '&';
    out += percent_encoded(name) + '=' + percent_encoded(value);
  }
  return out;
}

Result<std::string> with_query(const std::string& url, const std::vector<std::pair<std::string, std::string>>& pairs) {
  // With no pairs, the URL is returned as given, without being parsed.
  if (pairs.empty()) return url;
  UrlHandle handle;
  if (!handle.handle) return Error{"out of memory"};
  if (const CURLUcode rc = curl_url_set(handle.handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK) {
    return Error{curl_url_strerror(rc)};
  }
  // Already encoded: appended as it is, after an "&" when there is a query.
  for (const auto& pair : pairs) {
    // Each pair is encoded alone and appended separately; CURLU_APPENDQUERY puts the "&" before it
    // when a query exists.
    const std::string part = form_urlencode({pair});
    if (const CURLUcode rc = curl_url_set(handle.handle, CURLUPART_QUERY, part.c_str(), CURLU_APPENDQUERY);
        rc != CURLUE_OK) {
      return Error{curl_url_strerror(rc)};
    }
  }
  auto out = get_part(handle.handle, CURLUPART_URL);
  if (!out) return Error{"the URL cannot be written back"};
  return std::move(*out);
}

}  // namespace orvalia
