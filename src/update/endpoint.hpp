#pragma once
// The request URL of an update endpoint: the stored text (its placeholders' braces percent-encoded)
// decoded, then the placeholders filled in.
#include <string>
#include <string_view>

namespace orvalia {

// Every "%" and two hexadecimal digits becomes that byte; the result is read as UTF-8, invalid
// sequences replaced by U+FFFD.
std::string percent_decode_lossy(std::string_view text);

struct EndpointValues {
  std::string current_version;  // canonical form
  std::string target;           // "windows", "linux"
  std::string arch;             // "x86_64"
};

// "{{current_version}}", then "{{target}}", then "{{arch}}" replaced, after decoding.
std::string endpoint_request_url(std::string_view stored, const EndpointValues& values);

}  // namespace orvalia
