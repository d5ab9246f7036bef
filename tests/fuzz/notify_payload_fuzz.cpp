// The payload of the page event that asks for a desktop notification.
#include "commands/notify_payload.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)orvalia::read_notify_payload(orvalia::fuzz::text_of(data, size));
  return 0;
}
