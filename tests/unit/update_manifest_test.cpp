// The update manifest as the update host sends it: its two forms, every decoding failure with its
// message, publication dates, the platform entry, and the endpoint's request URL.
#include <gtest/gtest.h>

#include "update/endpoint.hpp"
#include "update/manifest.hpp"
#include "update/rfc3339.hpp"

namespace orvalia {
namespace {

// The decoding message of a body, or "" when it decodes.
std::string decoding_failure(const std::string& body) {
  // The reader's errors get a "reader: " prefix, so a case failing in the wrong stage shows that
  // in its text.
  auto parsed = parse_manifest_body(body);
  if (!parsed) return "reader: " + parsed.error().text;
  auto manifest = decode_update_manifest(*parsed);
  return manifest ? "" : manifest.error().text;
}

// Returns a default manifest after a failed expectation, so the caller's later checks run instead
// of aborting.
UpdateManifest decoded(const std::string& body) {
  auto parsed = parse_manifest_body(body);
  EXPECT_TRUE(parsed.ok()) << body;
  auto manifest = decode_update_manifest(parsed.value());
  EXPECT_TRUE(manifest.ok()) << body << ": " << (manifest ? "" : manifest.error().text);
  return manifest ? manifest.value() : UpdateManifest{};
}

// Members spliced into the case bodies to keep the required url and signature present.
const std::string url = R"("url": "https://updates.example.com/p.zip")";
const std::string sig = R"("signature": "c2ln")";

TEST(UpdateManifest, DecodingFailuresCarryTheReadersMessages) {
  // "name" is accepted as the version, so "name" with "version", or "name" twice, counts as a
  // duplicate version. The version must be a full major.minor.patch; only a lowercase "v" prefix
  // is stripped. pub_date must be a real RFC 3339 date-time. url and signature count as not set
  // when absent or null but fail on other types, and a url without a scheme fails.
  // with_elevated_task must be a boolean when present. platforms must be an object of objects,
  // each with url and signature.
  const std::pair<std::string, std::string> cases[] = {
      {R"("0.2.0")", R"(invalid type: string "0.2.0", expected a map)"},
      {"null", "invalid type: null, expected a map"},
      {"[1]", "invalid type: sequence, expected a map"},
      {"{" + url + "," + sig + "}", "missing field `version`"},
      {R"({"version": 2, )" + url + "," + sig + "}", "invalid type: integer `2`, expected a string"},
      {R"({"version": null, )" + url + "," + sig + "}", "invalid type: null, expected a string"},
      {R"({"name": "0.2.0", "version": "0.2.0", )" + url + "," + sig + "}", "duplicate field `version`"},
      {R"({"version": "0.2.0", "version": "0.3.0", )" + url + "," + sig + "}", "duplicate field `version`"},
      {R"({"name": "0.2.0", "name": "0.3.0", )" + url + "," + sig + "}", "duplicate field `version`"},
      {R"({"version": "0.2.0", )" + url + "," + url + "," + sig + "}", "duplicate field `url`"},
      {R"({"version": "0.2", )" + url + "," + sig + "}", "unexpected end of input after minor version number"},
      {R"({"version": "V0.2.0", )" + url + "," + sig + "}", "unexpected character 'V' while parsing major version number"},
      {R"({"version": "0.2.0", "notes": 5, )" + url + "," + sig + "}", "invalid type: integer `5`, expected a string"},
      {R"({"version": "0.2.0", "pub_date": "yesterday", )" + url + "," + sig + "}",
       "invalid value for `pub_date`: the 'year' component could not be parsed"},
      {R"({"version": "0.2.0", "pub_date": "2024-02-30T10:00:00Z", )" + url + "," + sig + "}",
       "invalid value for `pub_date`: the 'day' component is out of range"},
      {R"({"version": "0.2.0", "pub_date": 1, )" + url + "," + sig + "}", "invalid type: integer `1`, expected a string"},
      {R"({"version": "0.2.0", )" + sig + "}", "the `url` field was not set on the updater response"},
      {R"({"version": "0.2.0", "url": null, )" + sig + "}", "the `url` field was not set on the updater response"},
      {R"({"version": "0.2.0", )" + url + "}", "the `signature` field was not set on the updater response"},
      {R"({"version": "0.2.0", )" + url + R"(, "signature": null})", "the `signature` field was not set on the updater response"},
      {R"({"version": "0.2.0", "url": 7, )" + sig + "}", "invalid type: integer `7`, expected a string"},
      {R"({"version": "0.2.0", "url": "p.zip", )" + sig + "}", "Bad scheme: p.zip"},
      {R"({"version": "0.2.0", )" + url + "," + sig + R"(, "with_elevated_task": null})",
       "invalid type: null, expected a boolean"},
      {R"({"version": "0.2.0", )" + url + "," + sig + R"(, "with_elevated_task": "yes"})",
       R"(invalid type: string "yes", expected a boolean)"},
      {R"({"version": "0.2.0", "platforms": []})", "invalid type: sequence, expected a map"},
      {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {)" + sig + "}}}", "missing field `url`"},
      {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {)" + url + "}}}", "missing field `signature`"},
      {R"({"version": "0.2.0", "platforms": {"linux-x86_64": "x"}})", R"(invalid type: string "x", expected a map)"},
      {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {)" + url + "," + sig + R"(, "with_elevated_task": null}}})",
       "invalid type: null, expected a boolean"},
  };
  // Every case must fail, so an empty result would show a body that wrongly decoded.
  for (const auto& [body, message] : cases) EXPECT_EQ(decoding_failure(body), message) << body;
}

TEST(UpdateManifest, BodyThatIsNotJsonFailsInTheReader) {
  // A body that is not JSON fails at parse time, before decoding, with the JSON reader's position
  // and message.
  auto parsed = parse_manifest_body("<html><body>Update server</body></html>");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().text,
            "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'");
}

TEST(UpdateManifest, SinglePlatformForm) {
  // The unknown "extra" member is ignored, and pub_date with fractional seconds and an offset is
  // kept verbatim.
  const UpdateManifest m = decoded(R"({"version": "vv0.2.0", "notes": "Fixes", "pub_date": "2024-05-01T12:30:00.25+02:00",
                                       "url": "https://u.example/p.msi", "signature": "c2ln", "extra": [1]})");
  EXPECT_EQ(m.version.text(), "0.2.0");  // every leading "v" stripped
  EXPECT_EQ(m.notes, "Fixes");
  EXPECT_EQ(m.pub_date, "2024-05-01T12:30:00.25+02:00");
  // Without platforms the manifest is the single-platform form, and its entry sits in single.
  EXPECT_FALSE(m.platforms);
  EXPECT_EQ(m.single.url, "https://u.example/p.msi");
  EXPECT_EQ(m.single.signature, "c2ln");
  EXPECT_FALSE(m.single.with_elevated_task);  // absent: false

  // Null notes and null pub_date count as absent, and "name" alone supplies the version.
  const UpdateManifest by_name = decoded(R"({"name": "v1.0.0", "notes": null, "pub_date": null, )" + url + "," + sig +
                                         R"(, "with_elevated_task": true})");
  EXPECT_EQ(by_name.version.text(), "1.0.0");
  EXPECT_FALSE(by_name.notes);
  EXPECT_TRUE(by_name.single.with_elevated_task);
}

TEST(UpdateManifest, PerPlatformFormSelectsByKeyAndIgnoresTheTopLevel) {
  // The top-level url, signature and with_elevated_task have invalid values, yet decoding
  // succeeds: with platforms present only the entries are read.
  const UpdateManifest m = decoded(
      R"({"version": "0.2.0", "url": 5, "signature": null, "with_elevated_task": null, "platforms": {
           "windows-x86_64": {"url": "https://u.example/w.zip", "signature": "dw==", "with_elevated_task": true},
           "linux-x86_64": {"url": "https://u.example/l.zip", "signature": "bA==", "other": 1}}})");
  ASSERT_TRUE(m.platforms);
  auto windows = select_platform(m, "windows-x86_64");
  ASSERT_TRUE(windows.ok());
  EXPECT_EQ(windows->url, "https://u.example/w.zip");
  EXPECT_TRUE(windows->with_elevated_task);
  auto linux_entry = select_platform(m, "linux-x86_64");
  ASSERT_TRUE(linux_entry.ok());
  EXPECT_EQ(linux_entry->signature, "bA==");
  // The linux entry omits with_elevated_task, so it is false, and its unknown "other" member is
  // ignored.
  EXPECT_FALSE(linux_entry->with_elevated_task);

  auto missing = select_platform(m, "darwin-aarch64");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "the platform `darwin-aarch64` was not found on the response `platforms` object");

  const UpdateManifest single = decoded(R"({"version": "0.2.0", )" + url + "," + sig + "}");
  // A single-form manifest returns its one entry whatever platform key is asked for.
  EXPECT_EQ(select_platform(single, "anything-at-all")->url, "https://updates.example.com/p.zip");
}

TEST(PublicationDate, AcceptsRfc3339DateTimesOnly) {
  // Lowercase 't' and 'z' are accepted, as are a leap second of 60, Feb 29 in the leap years 2024
  // and 2000, nine fractional digits and a +14:00 offset.
  for (const char* good : {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-02-29T23:59:60-05:30",
                           "2000-02-29T00:00:00.123456789+14:00"}) {
    EXPECT_TRUE(check_rfc3339_date_time(good).ok()) << good;
  }
  // Rejected: Feb 29 of 2023, month 13, a space instead of 'T', hour 24, no offset, an empty
  // fraction, an offset without a colon, trailing text, and a date alone.
  const std::pair<const char*, const char*> bad[] = {
      {"2023-02-29T00:00:00Z", "the 'day' component is out of range"},
      {"2024-13-01T00:00:00Z", "the 'month' component is out of range"},
      {"2024-05-01 12:30:00Z", "a character literal was not valid (expected 'T')"},
      {"2024-05-01T24:00:00Z", "the 'hour' component is out of range"},
      {"2024-05-01T12:30:00", "a character literal was not valid (expected 'Z', '+' or '-')"},
      {"2024-05-01T12:30:00.Z", "the 'subsecond' component could not be parsed"},
      {"2024-05-01T12:30:00+0200", "a character literal was not valid (expected ':')"},
      {"2024-05-01T12:30:00Z ", "unexpected trailing characters; the end of input was expected"},
      {"2024-05-01", "a character literal was not valid (expected 'T')"},
  };
  for (const auto& [text, message] : bad) {
    // The reader's message must match each case exactly.
    const Status s = check_rfc3339_date_time(text);
    ASSERT_FALSE(s.ok()) << text;
    EXPECT_EQ(s.error_text(), message) << text;
  }
}

TEST(UpdateEndpoint, StoredEndpointBecomesTheRequestUrl) {
  // The values are, in order, current version, target and arch.
  const EndpointValues windows{"0.1.0", "windows", "x86_64"};
  EXPECT_EQ(endpoint_request_url("https://updates.example.com/desktop/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D",
                                 windows),
            "https://updates.example.com/desktop/windows/0.1.0");
  // Lowercase escapes decode too, literal braces are also placeholders, and a placeholder may
  // appear more than once.
  EXPECT_EQ(endpoint_request_url("https://u.example/%7b%7barch%7d%7d/{{target}}-{{arch}}?v={{current_version}}",
                                 EndpointValues{"1.0.0-rc.1", "linux", "x86_64"}),
            "https://u.example/x86_64/linux-x86_64?v=1.0.0-rc.1");
  // Any escape is decoded; a "%" without two hex digits stays; bytes that are no UTF-8 become U+FFFD.
  EXPECT_EQ(percent_decode_lossy("a%20b%2Fc%zz%4"), "a b/c%zz%4");
  // %FF alone is no valid UTF-8, so it becomes U+FFFD, written as EF BF BD. %C3%A9 is a valid
  // two-byte sequence and stays as decoded.
  EXPECT_EQ(percent_decode_lossy("x%FFy%C3%A9"), "x\xEF\xBF\xBDy\xC3\xA9");
}

}  // namespace
}  // namespace orvalia
