// Event names and window labels as pages give them, and the page scripts made with the names that
// pass the rule.
#include <fuzzer/FuzzedDataProvider.h>

#include "bridge/events.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvalia::fuzz::require;
  FuzzedDataProvider input(data, size);
  const std::string event = input.ConsumeRandomLengthString();
  const std::string label = input.ConsumeRemainingBytesAsString();
  if (!orvalia::is_valid_event_name(event)) return 0;
  // Nothing that passes the rule can end a string or a statement in the scripts it goes into.
  require(event.find_first_of("'\"`\\;<>(){} \n\r") == std::string::npos, "a valid name holds no script syntax");
  const orvalia::EventScripts scripts{"__dispatch", "__registry"};
  std::optional<std::string> window;
  if (orvalia::is_valid_event_name(label)) window = label;
  (void)scripts.listen(event, window, 7, 9);
  (void)scripts.unlisten(event, 7);
  (void)scripts.deliver(event, window, "null");
  return 0;
}
