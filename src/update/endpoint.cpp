/*
 * Turns a stored endpoint URL into a request URL by percent-decoding it into UTF-8 and then
 * substituting three placeholders in a fixed order.
 */
#include "endpoint.hpp"

#include <utf8.h>

#include <iterator>

namespace orvalia {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  // Searching resumes after the inserted value, so a value that itself contains a placeholder is
  // not expanded again.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a '%' followed by two hexadecimal digits decodes: "%7B%7Btarget%7D%7D" becomes
    // "{{target}}", while "%zz" and a trailing "%4" stay as written.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  std::string out;
  out.reserve(bytes.size());
  utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(out));
  return out;
}

std::string endpoint_request_url(std::string_view stored, const EndpointValues& values) {
  std::string url = percent_decode_lossy(stored);
  replace_all(url, "{{current_version}}", values.current_version);
  replace_all(url, "{{target}}", values.target);
  replace_all(url, "{{arch}}", values.arch);
  return url;
}

}  // namespace orvalia
