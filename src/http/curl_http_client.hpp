#pragma once
// The HTTP client on libcurl, with the system's TLS trust (the system CA store; Schannel's on
// Windows). Speaks http and https only, redirects included.
#include <memory>

#include "http_client.hpp"

namespace orvalia {

std::unique_ptr<HttpClient> make_curl_http_client();

}  // namespace orvalia
