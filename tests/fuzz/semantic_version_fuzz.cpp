// Semantic versions: a parsed version's canonical text reads back as the same version, and
// precedence is a total order that ties only equal versions.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_input.hpp"
#include "update/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvalia::fuzz::require;
  FuzzedDataProvider input(data, size);
  const std::string first_text = input.ConsumeRandomLengthString();
  const std::string second_text = input.ConsumeRemainingBytesAsString();
  const auto first = orvalia::parse_semantic_version(first_text);
  const auto second = orvalia::parse_semantic_version(second_text);
  // Each version that parses must print a canonical text that parses again, prints the same text,
  // and compares equal to the version it came from; inputs that fail to parse are skipped.
  for (const auto* parsed : {&first, &second}) {
    if (!*parsed) continue;
    const auto again = orvalia::parse_semantic_version((*parsed)->text());
    require(again.ok(), "canonical text parses");
    require(again->text() == (*parsed)->text(), "canonical text is stable");
    require(orvalia::compare(again.value(), parsed->value()) == 0, "canonical text is the same version");
  }
  // Only when both parse: swapping the arguments must flip the sign of the comparison, and a tie
  // must mean identical canonical texts, so two distinct versions never compare as equal.
  if (first && second) {
    const auto forward = orvalia::compare(first.value(), second.value());
    const auto backward = orvalia::compare(second.value(), first.value());
    require((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0), "precedence is antisymmetric");
    require((forward == 0) == (first->text() == second->text()), "only equal versions tie");
  }
  return 0;
}
