// Minisign public keys and signatures, read from their base64 texts and verified over the data.
// Most inputs are whole files that the target encodes, so the fuzzer works on their lines and
// fields rather than on base64; a flag hands the texts over as they are.
#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include "fuzz_input.hpp"
#include "update/minisign.hpp"

namespace {

std::string base64_of(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating zero
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool encode = input.ConsumeBool();
  const std::string signature = input.ConsumeRandomLengthString(1024);
  const std::string public_key = input.ConsumeRandomLengthString(512);
  const std::vector<std::uint8_t> signed_data = input.ConsumeRemainingBytes<std::uint8_t>();
  if (encode) {
    (void)orvalia::verify_minisign(signed_data, base64_of(signature), base64_of(public_key));
  } else {
    (void)orvalia::verify_minisign(signed_data, signature, public_key);
  }
  return 0;
}
