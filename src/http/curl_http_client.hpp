#pragma once
// The HTTP client on libcurl, with the system's TLS trust (the system CA store; Schannel's on
// Windows). Speaks http and https only, redirects included.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http_client.hpp"

namespace orvalia {

// Trust and name lookup of a client made for tests against a local host: the client itself never
// sets them (it trusts the system's store and asks the system's resolver).
struct CurlTrustOptions {
  std::optional<std::string> ca_file;  // PEM certificates trusted instead of the system's store
  std::vector<std::string> resolve;    // "host:port:address" entries pinned before any lookup
};

std::unique_ptr<HttpClient> make_curl_http_client(CurlTrustOptions options = {});

}  // namespace orvalia
