// Which pages may use the bridge, and the scopes of the built-in facilities.
#include <gtest/gtest.h>

#include "bridge/origin_policy.hpp"

namespace orvalia {
namespace {

// Both the app host and the apex get an https entry for window `main` with built-ins allowed.
// Shell opens must match the regex and HTTP requests the single glob, and the content security
// policy is derived from the two hosts.
Config test_config() {
  Config c;
  c.app_host = "app.example.com";
  c.apex_domain = "example.com";
  c.app_url = "https://app.example.com/login?desktop=1";
  for (const std::string& domain : {c.app_host, c.apex_domain}) {
    c.remote_access.push_back(RemoteAccessEntry{domain, {"main"}, {}, "https", true});
  }
  c.scopes.shell_open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
  c.scopes.http_url_patterns = {"https://app.example.com/*"};
  c.content_security_policy = content_security_policy_for(c.app_host, c.apex_domain);
  return c;
}

// Every refusal ends with this pointer to the two remote-access documents.
const std::string see = ". See " + std::string(remote_access_config_doc) + " and " + std::string(remote_access_api_doc);

TEST(OriginPolicy, ClassifiesPagesByOrigin) {
  const Config config = test_config();
  auto policy = OriginPolicy::create(config).value();
  using Kind = PageAccess::Kind;
  struct Case {
    const char* url;
    Kind kind;
    std::string refusal;
  };
  // Only the app host over https on the default port is own: an explicit :443 and upper-case
  // letters normalise to it. Another port or the apex is remote, and http or any host without an
  // entry is refused.
  const Case cases[] = {
      {"https://app.example.com/login?desktop=1", Kind::own, ""},
      {"https://app.example.com/any/path?q=1#f", Kind::own, ""},
      {"https://app.example.com:443/x", Kind::own, ""},
      {"https://APP.example.com/x", Kind::own, ""},
      {"https://app.example.com:8443/x", Kind::remote, ""},
      {"https://example.com/", Kind::remote, ""},
      {"http://app.example.com/", Kind::refused, "Scope not defined for URL `http://app.example.com/`" + see},
      {"https://sub.example.com/", Kind::refused, "Scope not defined for URL `https://sub.example.com/`" + see},
      {"https://127.0.0.2/", Kind::refused, "Scope not defined for URL `https://127.0.0.2/`" + see},
      {"https://foreign.test/", Kind::refused, "Scope not defined for URL `https://foreign.test/`" + see},
  };
  for (const Case& c : cases) {
    const PageAccess access = policy->classify("main", c.url);
    EXPECT_EQ(access.kind(), c.kind) << c.url;
    EXPECT_EQ(access.refusal(), c.refusal) << c.url;
  }
  // The window name is checked too. For `other`, the refusal names the window alone when the URL
  // has an entry, and both the window and the URL when neither matches.
  EXPECT_EQ(policy->classify("other", "https://example.com/").refusal(),
            "Scope not defined for window `other`" + see);
  EXPECT_EQ(policy->classify("other", "https://foreign.test/").refusal(),
            "Scope not defined for window `other` and URL `https://foreign.test/`" + see);
}

TEST(OriginPolicy, GrantsByPageKind) {
  Config config = test_config();
  // Entry 1 is the apex, so only pages there lose built-ins.
  config.remote_access[1].builtins_allowed = false;
  auto policy = OriginPolicy::create(config).value();
  const PageAccess own = policy->classify("main", "https://app.example.com/");
  EXPECT_TRUE(own.may_call_commands() && own.may_call_builtins() && own.may_call_extension("x"));
  // The app host on another port is a remote page under the app host's entry, so it gets commands
  // and built-ins but no extensions.
  const PageAccess other_port = policy->classify("main", "https://app.example.com:8443/");
  EXPECT_TRUE(other_port.may_call_commands() && other_port.may_call_builtins());
  EXPECT_FALSE(other_port.may_call_extension("x"));
  const PageAccess apex = policy->classify("main", "https://example.com/");
  EXPECT_TRUE(apex.may_call_commands());
  EXPECT_FALSE(apex.may_call_builtins());
}

TEST(OriginPolicy, ShellOpenFollowsThePattern) {
  const Config config = test_config();
  auto policy = OriginPolicy::create(config).value();
  // The regex needs at least one word character after the scheme and one more character after
  // that, so `mailto:ab` passes and `mailto:a` fails. The accepted non-ASCII cases show that \w
  // matches beyond ASCII letters.
  for (const char* ok : {"mailto:ab", "tel:12", "https://a.b", "http://ñandú.example/", "mailto:ñu"}) {
    EXPECT_TRUE(policy->check_open(ok).ok()) << ok;
  }
  for (const char* refused : {"file:///etc/passwd", "mailto:", "mailto:a", "javascript:alert(1)", "https://"}) {
    const Status s = policy->check_open(refused);
    ASSERT_FALSE(s.ok()) << refused;
    // Every refusal carries the same message with the configured pattern appended.
    EXPECT_EQ(s.error_text(), "Scoped command argument at position 0 was found, but failed regex validation " +
                                  *config.scopes.shell_open_pattern);
  }
}

TEST(OriginPolicy, HttpUrlsMatchTheGlobOverTheNormalisedUrl) {
  const Config config = test_config();
  auto policy = OriginPolicy::create(config).value();
  const auto allowed = [&](const char* text) { return policy->check_http_url(parse_url(text).value()); };
  EXPECT_TRUE(allowed("https://app.example.com/api/x?y=1"));
  EXPECT_TRUE(allowed("https://app.example.com"));
  EXPECT_TRUE(allowed("HTTPS://APP.EXAMPLE.COM/a"));
  EXPECT_TRUE(allowed("https://app.example.com:443/a"));
  EXPECT_FALSE(allowed("http://app.example.com/a"));
  EXPECT_FALSE(allowed("https://example.com/a"));
  EXPECT_FALSE(allowed("https://app.example.com:8443/a"));
  EXPECT_FALSE(allowed("https://app.example.com.evil.test/a"));
}

// In `3%33` the escape decodes to 3, giving host 33, which is read as the number 33 and becomes
// 0.0.0.33. `33%33331280` becomes 333331280 = 19×2^24 + 222×2^16 + 59×2^8 + 80.
TEST(Url, NormalisesToAFormThatReadsTheSame) {
  // Hosts are percent-decoded before they are read as addresses.
  const std::pair<const char*, const char*> cases[] = {
      {"tp://33%33331280", "tp://19.222.59.80/"},
      {"http://3%33/a", "http://0.0.0.33/a"},
      {"HTTPS://APP.Example.com:443", "https://app.example.com/"},
      {"https://app.example.com:8443/a?b#c", "https://app.example.com:8443/a?b#c"},
  };
  for (const auto& [text, normalized] : cases) {
    const auto url = parse_url(text);
    ASSERT_TRUE(url.ok()) << text << ": " << url.error().text;
    EXPECT_EQ(url->normalized, normalized);
    // Parsing the normalised form again must give it back unchanged.
    EXPECT_EQ(parse_url(url->normalized)->normalized, normalized);
  }
  EXPECT_TRUE(parse_url("http://3%33/")->host_is_ip);
}

// Patterns match the whole text and are case-sensitive; `*` also crosses `/`, and `[!...]` negates
// a set.
TEST(Glob, MatchesWholeTexts) {
  EXPECT_TRUE(glob_match("a*c", "abbbc"));
  EXPECT_TRUE(glob_match("a*", "a/b/c"));
  EXPECT_TRUE(glob_match("a?c", "abc"));
  EXPECT_TRUE(glob_match("[ab]x", "bx"));
  EXPECT_TRUE(glob_match("[a-c]x", "cx"));
  EXPECT_TRUE(glob_match("[!a]x", "bx"));
  EXPECT_FALSE(glob_match("[!a]x", "ax"));
  EXPECT_FALSE(glob_match("a*c", "abcd"));
  EXPECT_FALSE(glob_match("A*", "a"));
  EXPECT_TRUE(glob_match("*", ""));
}

TEST(OriginPolicy, FileAllowanceGrowsWithDrops) {
  const Config config = test_config();
  auto policy = OriginPolicy::create(config).value();
  EXPECT_FALSE(policy->check_file("/data/a.txt"));
  // With false only that file is allowed. With true the folder's direct children are allowed, but
  // not files in its subfolders.
  policy->allow_path("/data/a.txt", false);
  policy->allow_path("/drops", true);
  EXPECT_TRUE(policy->check_file("/data/a.txt"));
  EXPECT_TRUE(policy->check_file("/drops/b.txt"));
  EXPECT_FALSE(policy->check_file("/drops/sub/c.txt"));
  EXPECT_FALSE(policy->check_file("/data/other.txt"));
}

TEST(OriginPolicy, OwnAssetsGetNoncesInTheirPolicy) {
  const Config config = test_config();
  auto policy = OriginPolicy::create(config).value();
  // The counter starts at 41, so the first placeholder met (the script's) gets 42 and the style's
  // gets 43, and the policy header names both.
  std::uint64_t next = 41;
  const auto nonce = [&] { return ++next; };
  const ServedAsset page = policy->serve_own_asset(
      "index.html", "<script nonce=\"__KOVRA_SCRIPT_NONCE__\"></script><style nonce=\"__KOVRA_STYLE_NONCE__\">",
      nonce);
  EXPECT_EQ(page.body, "<script nonce=\"42\"></script><style nonce=\"43\">");
  ASSERT_EQ(page.headers.size(), 2u);
  // index.html gets two headers, the second holding the content security policy; app.js gets one
  // header and keeps its placeholder text.
  EXPECT_EQ(page.headers[0].first, "Access-Control-Allow-Origin");
  EXPECT_EQ(page.headers[1].second,
            "default-src 'self'; img-src 'self' asset: data: https:; style-src 'self' 'unsafe-inline' 'nonce-43'; "
            "script-src 'self' 'nonce-42'; connect-src 'self' https://app.example.com https://example.com "
            "wss://app.example.com wss://example.com;");

  const ServedAsset script = policy->serve_own_asset("app.js", "__KOVRA_SCRIPT_NONCE__", nonce);
  EXPECT_EQ(script.body, "__KOVRA_SCRIPT_NONCE__");
  EXPECT_EQ(script.headers.size(), 1u);
}

}  // namespace
}  // namespace orvalia
