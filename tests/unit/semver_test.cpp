// Semantic versions: what parses (and the canonical text), what does not, and precedence with the
// build-metadata tie-break.
#include <gtest/gtest.h>

#include "update/semver.hpp"

namespace orvalia {
namespace {

// Parses `text` or records a failure that shows the parser's message, then returns a default
// version so the calling test goes on. `error()` is read only when parsing failed.
SemanticVersion v(const char* text) {
  auto parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error().text);
  return parsed.ok() ? parsed.value() : SemanticVersion{};
}

TEST(SemanticVersion, ParsesAndPrintsCanonically) {
  // Each text is already canonical, so printing must give back the same characters. That includes
  // leading zeros kept in build metadata ("001"), hyphens inside pre-release identifiers, and the
  // largest u64 major.
  for (const char* text : {"0.1.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                           "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                           "1.0.0+001", "1.0.0-x-y--z.-", "18446744073709551615.0.0"}) {
    EXPECT_EQ(v(text).text(), text);
  }
  // Leading zeros are allowed in build identifiers ("07" stays as is), while the refusal cases
  // below reject them in a numeric pre-release identifier ("01").
  const SemanticVersion parts = v("1.2.3-rc.1+b.07");
  EXPECT_EQ(parts.major, 1u);
  EXPECT_EQ(parts.minor, 2u);
  EXPECT_EQ(parts.patch, 3u);
  EXPECT_EQ(parts.pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(parts.build, (std::vector<std::string>{"b", "07"}));
}

TEST(SemanticVersion, RefusesWithTheParsersMessage) {
  // The messages must match the parser's text exactly. Endings, leading zeros, stray characters,
  // empty dot segments and overflow past u64 each have their own wording.
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty string, expected a semver version"},
      {"1", "unexpected end of input after major version number"},
      {"1.2", "unexpected end of input after minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.02.3", "invalid leading zero in minor version number"},
      {"x.2.3", "unexpected character 'x' while parsing major version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3+a_b", "unexpected character '_' after build metadata"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parse_semantic_version(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().text, message) << text;
  }
}

// Every pair is compared, so `compare` has to be a total order that agrees with this list.
// Precedence decides first. Only equal precedence falls back to build metadata, which is why
// "0.1.0+1" < "0.1.0+01" < "0.1.0+2".
TEST(SemanticVersion, OrdersByPrecedenceThenBuildMetadata) {
  // Each strictly below the next.
  const char* ascending[] = {
      "0.1.0",         "0.1.0+1",          "0.1.0+01",        "0.1.0+2",        "0.1.0+a",   "0.1.0+a.1",
      "0.9.0",         "1.0.0-0",          "1.0.0-1",         "1.0.0-2",        "1.0.0-10",  "1.0.0-alpha",
      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",      "1.0.0-beta.2",   "1.0.0-beta.11",
      "1.0.0-rc.1",    "1.0.0",            "1.0.0+build",     "1.0.1",          "1.10.0",    "2.0.0",
  };
  const std::size_t count = std::size(ascending);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < count; ++j) {
      // `i <=> j` also gives `equal` on the diagonal, so each version must compare equal to
      // itself.
      EXPECT_EQ(compare(v(ascending[i]), v(ascending[j])), i <=> j) << ascending[i] << " vs " << ascending[j];
    }
  }
}

// Numeric build identifiers compare by value: 9 < 10, and "009" < "10" since 9 < 10. Equal values
// then compare by length, so "0009" > "009". A number sorts below letters, and a longer list with
// an equal prefix sorts higher.
TEST(SemanticVersion, BuildMetadataNumbersCompareByValueThenLeadingZeros) {
  EXPECT_EQ(compare(v("1.0.0+10"), v("1.0.0+9")), std::strong_ordering::greater);
  EXPECT_EQ(compare(v("1.0.0+009"), v("1.0.0+10")), std::strong_ordering::less);
  EXPECT_EQ(compare(v("1.0.0+0009"), v("1.0.0+009")), std::strong_ordering::greater);
  EXPECT_EQ(compare(v("1.0.0+9"), v("1.0.0+a")), std::strong_ordering::less);
  EXPECT_EQ(compare(v("1.0.0+a.b"), v("1.0.0+a")), std::strong_ordering::greater);
  EXPECT_EQ(compare(v("1.0.0+B"), v("1.0.0+a")), std::strong_ordering::less);  // ASCII order
  EXPECT_EQ(compare(v("1.0.0+x.7"), v("1.0.0+x.7")), std::strong_ordering::equal);
  // Build metadata never lifts a lower precedence.
  EXPECT_EQ(compare(v("1.0.0-rc.1+zzz"), v("1.0.0")), std::strong_ordering::less);
}

}  // namespace
}  // namespace orvalia
