// Percent-decoding of a stored update endpoint and the filling of its placeholders.
#include <utf8.h>

#include "fuzz_input.hpp"
#include "update/endpoint.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvalia::fuzz::require;
  const std::string_view text = orvalia::fuzz::text_of(data, size);
  // The decoded text must be valid UTF-8 whatever bytes the input holds, so undecodable or broken
  // escapes must not leave invalid sequences behind.
  const std::string decoded = orvalia::percent_decode_lossy(text);
  require(utf8::is_valid(decoded.begin(), decoded.end()), "decoded text is UTF-8");
  // The filled request URL must also be UTF-8; the version handed over carries both a pre-release
  // and a build part.
  const std::string url = orvalia::endpoint_request_url(text, {"1.2.3-beta.1+7", "linux", "x86_64"});
  require(utf8::is_valid(url.begin(), url.end()), "request URL is UTF-8");
  return 0;
}
