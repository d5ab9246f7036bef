// Whole-text globs (the Http URL scope) and Unicode regular expressions (the Shell open scope),
// pattern and subject both from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_input.hpp"
#include "text_match.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvalia::fuzz::require;
  FuzzedDataProvider input(data, size);
  const bool as_regex = input.ConsumeBool();
  const std::string pattern = input.ConsumeRandomLengthString(256);
  const std::string subject = input.ConsumeRemainingBytesAsString();
  if (as_regex) {
    if (auto regex = orvalia::Regex::compile(pattern)) (void)regex->search(subject);
    return 0;
  }
  const bool matched = orvalia::glob_match(pattern, subject);
  require(orvalia::glob_match("*", subject), "a lone star matches everything");
  if (pattern.find_first_of("*?[") == std::string::npos) {
    require(matched == (pattern == subject), "a pattern without wildcards matches only itself");
  }
  return 0;
}
