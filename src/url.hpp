#pragma once
// URLs as the origin policy and the HTTP facility compare them.
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace orvalia
