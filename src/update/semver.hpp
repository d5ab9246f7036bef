#pragma once
// Semantic versions (semver.org 2.0.0): parsing with the parser's messages, the canonical text, and
// precedence with build metadata as the last tie-break, so that two distinct versions never tie.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../result.hpp"

namespace orvalia {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build metadata identifiers

  std::string text() const;  // canonical: 1.2.3-alpha.1+build.5
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence: numbers, then pre-release (none ranks above any), then build metadata (none ranks
// below any; numeric identifiers by value, then the one with more leading zeros higher).
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace orvalia
