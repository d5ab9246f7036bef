// The update host's answer: the body read as JSON, decoded as a manifest in either form, and the
// entry for this platform picked.
#include "fuzz_input.hpp"
#include "update/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = orvalia::parse_manifest_body(orvalia::fuzz::text_of(data, size));
  if (!body) return 0;
  const auto manifest = orvalia::decode_update_manifest(body.value());
  if (!manifest) return 0;
  for (const char* key : {"windows-x86_64", "linux-x86_64", ""}) (void)orvalia::select_platform(manifest.value(), key);
  return 0;
}
