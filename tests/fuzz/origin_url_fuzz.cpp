// A page's URL as the origin policy classifies it, and an address as the Shell open and Http
// scopes check it, against the configuration of this build.
#include <fuzzer/FuzzedDataProvider.h>

#include "bridge/origin_policy.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvalia::fuzz::require;
  static const auto policy = orvalia::OriginPolicy::create(orvalia::build_config()).value();
  FuzzedDataProvider input(data, size);
  const std::string label = input.ConsumeBool() ? "main" : input.ConsumeRandomLengthString(16);
  const std::string text = input.ConsumeRemainingBytesAsString();
  (void)policy->classify(label, text);
  (void)policy->check_open(text);
  const auto url = orvalia::parse_url(text);
  if (!url) return 0;
  (void)policy->check_http_url(url.value());
  const auto again = orvalia::parse_url(url->normalized);
  require(again.ok(), "a normalised URL parses");
  require(again->normalized == url->normalized, "normalising twice changes nothing");
  require(policy->check_http_url(again.value()) == policy->check_http_url(url.value()), "the scope sees one URL");
  (void)orvalia::with_query(text, {{"a b", "c&d"}});
  return 0;
}
