#pragma once
// URLs as the origin policy and the HTTP facility compare them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.hpp"

namespace orvalia {

struct Url {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 hosts keep their brackets
  std::optional<unsigned> port;  // nothing when absent or equal to the scheme's default
  bool host_is_ip = false;
  // The whole URL normalised: lower-case scheme and host, no default port, "/" for an empty path.
  std::string normalized;
};

Result<Url> parse_url(std::string_view text);

// Name-value pairs as an application/x-www-form-urlencoded text: each name and value
// percent-encoded (all but letters, digits and "-._~"), joined with "=" and "&".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

// The URL with the pairs added to its query (after any query it has, before its fragment).
Result<std::string> with_query(const std::string& url, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace orvalia
