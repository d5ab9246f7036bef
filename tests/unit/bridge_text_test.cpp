// The bridge's pure text work: invoke-key encoding, envelopes, answer scripts and the name rule.
#include <gtest/gtest.h>

#include <array>

#include "bridge/answer_script.hpp"
#include "bridge/envelope.hpp"
#include "bridge/events.hpp"
#include "bridge/facilities/facility_reader.hpp"
#include "bridge/script_text.hpp"
#include "bridge/z85.hpp"
#include "json_reader.hpp"

namespace orvalia {
namespace {

// Z85 turns each group of four input bytes into five printable characters. So the 8-byte vector
// gives 10 characters and the 16-byte array gives 20; both inputs are whole multiples of four
// bytes.
TEST(Z85, EncodesThePublishedTestVector) {
  const std::array<std::uint8_t, 8> hello{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  const std::array<std::uint8_t, 16> key{};
  EXPECT_EQ(z85_encode(key), "00000000000000000000");
}

// The JSON text is wrapped in a single-quoted JavaScript string that is handed to JSON.parse, so a
// quote must become \' and each backslash must be doubled. Otherwise the literal would end early,
// or the JavaScript reader would eat the JSON escapes. Traced: the JSON `\"` becomes `\\"` and the
// JSON `\\` becomes `\\\\`.
TEST(ScriptText, JsonParseExpressionEscapesQuotesAndBackslashes) {
  EXPECT_EQ(json_parse_expression(R"({"a":"it's \"x\" \\ y"})"),
            R"(JSON.parse('{"a":"it\'s \\"x\\" \\\\ y"}'))");
}

// The head reader picks out the five named keys. The argument reader returns every other top-level
// member untouched, so the "cmd" nested inside "message" survives and only top-level names are
// taken out. An error value as large as 4294967295 is read back exactly.
TEST(Envelope, ReadsTheNamedKeysThenGathersTheRest) {
  const std::string text =
      R"({"cmd":"c","callback":1,"error":4294967295,"__kovraModule":"Event","__KOVRA_INVOKE_KEY__":"k","message":{"x":1,"cmd":5},"n":null})";
  auto head = read_envelope_head(text);
  ASSERT_TRUE(head.ok()) << head.error().text;
  EXPECT_EQ(head->cmd, "c");
  EXPECT_EQ(head->callback, 1u);
  EXPECT_EQ(head->error, 4294967295u);
  EXPECT_EQ(head->module, "Event");
  EXPECT_EQ(head->invoke_key, "k");
  auto args = read_envelope_arguments(text);
  ASSERT_TRUE(args.ok()) << args.error().text;
  EXPECT_EQ(args.value(), json::parse(R"({"message":{"x":1,"cmd":5},"n":null})"));
}

// Nested arrays around a small envelope, `levels` deep counting the envelope itself.
std::string envelope_nested(std::size_t levels) {
  // Writes levels-1 opening and levels-1 closing brackets as the value of "p", so the object plus
  // the arrays nest `levels` deep; for example, levels 3 gives "p":[[]]. The callers pass 129,
  // 100000 and max_page_message_depth.
  return R"({"cmd":"c","callback":1,"error":2,"p":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
         "}";
}

// Each text must be refused by the head reader with an error containing the fragment. The
// duplicate "cmd" case shows that a valid first value does not save an invalid later one. The
// callback cases show that only non-negative integers pass. The 100000-deep text gets the same
// depth refusal as the 129-deep one. The last case pads a valid envelope past
// max_page_message_bytes, and its expected text names that limit, so the constant and the message
// must change together.
TEST(Envelope, RefusesMalformedTexts) {
  struct Case {
    std::string text;
    const char* expected_fragment;
  };
  const Case cases[] = {
      {"not json", "parse error"},
      {R"({"cmd":"c","callback":1,"error":2} x)", "parse error"},
      {"[1,2]", "invalid type: sequence, expected struct BridgeMessage"},
      {"5", "invalid type: integer `5`, expected struct BridgeMessage"},
      {R"({"callback":1,"error":2})", "missing field `cmd`"},
      {R"({"cmd":5,"callback":1,"error":2})", "invalid type: integer `5`, expected a string"},
      {R"({"cmd":{"a":1},"callback":1,"error":2})", "invalid type: map, expected a string"},
      {R"({"cmd":"c","cmd":5,"callback":1,"error":2})", "invalid type: integer `5`"},  // the last one counts
      {R"({"cmd":"c","error":2})", "missing field `callback`"},
      {R"({"cmd":"c","callback":-1,"error":2})", "invalid type: integer `-1`"},
      {R"({"cmd":"c","callback":1.5,"error":2})", "invalid type: floating point `1.5`"},
      {R"({"cmd":"c","callback":1,"error":"2"})", "invalid type: string \"2\""},
      {R"({"cmd":"c","callback":1,"error":2,"__kovraModule":1})", "invalid type: integer `1`"},
      {R"({"cmd":"c","callback":1,"error":2,"__KOVRA_INVOKE_KEY__":[]})", "invalid type: sequence"},
      {envelope_nested(129), "nesting deeper than 128 levels"},
      {envelope_nested(100'000), "nesting deeper than 128 levels"},
      {std::string(R"({"cmd":"c","callback":1,"error":2})") + std::string(max_page_message_bytes, ' '),
       "longer than the limit of 33554432 bytes"},
  };
  for (const Case& c : cases) {
    // Only the first 80 characters go into the trace, so the padded and deeply nested cases don't
    // flood the failure output.
    SCOPED_TRACE(c.text.substr(0, 80));
    auto head = read_envelope_head(c.text);
    ASSERT_FALSE(head.ok());
    EXPECT_NE(head.error().text.find(c.expected_fragment), std::string::npos) << head.error().text;
  }
}

// Both limits are inclusive: nesting exactly max_page_message_depth deep and text exactly
// max_page_message_bytes long, padded with trailing spaces, are accepted. One level or one byte
// more is refused in the test above.
TEST(Envelope, ReadsUpToTheLimits) {
  const std::string deepest = envelope_nested(max_page_message_depth);
  ASSERT_TRUE(read_envelope_head(deepest).ok());
  EXPECT_TRUE(read_envelope_arguments(deepest).ok());
  std::string longest = R"({"cmd":"c","callback":1,"error":2,"__kovraModule":"x"})";
  longest.resize(max_page_message_bytes, ' ');
  auto head = read_envelope_head(longest);
  ASSERT_TRUE(head.ok()) << head.error().text;
  EXPECT_EQ(head->module, "x");
  // The same member twice: the last one counts, as in the arguments.
  head = read_envelope_head(R"({"cmd":5,"cmd":"second","callback":1,"error":2})");
  ASSERT_TRUE(head.ok()) << head.error().text;
  EXPECT_EQ(head->cmd, "second");
}

TEST(Envelope, ReadsUnpairedSurrogatesAsReplacementCharacters) {
  struct Case {
    const char* text;
    const char* expected;  // nothing: the text stays as it is
  };
  const Case cases[] = {
      {R"({"a":"\ud800"})", R"({"a":"\ufffd"})"},
      {R"({"a":"x\uDC00y"})", R"({"a":"x\ufffdy"})"},
      {R"({"a":"\ud800\ud800\udc00"})", R"({"a":"\ufffd\ud800\udc00"})"},  // the second one is paired
      {R"({"a":"\udc00\ud800"})", R"({"a":"\ufffd\ufffd"})"},
      {R"({"\ud83d":"\ud83d\u0041"})", R"({"\ufffd":"\ufffd\u0041"})"},  // names too
      {R"({"a":"\ud800)", R"({"a":"\ufffd)"},  // the reader still finds the rest wrong
      {R"({"a":"\ud83d\ude00 \u00e9 \\ud800"})", nullptr},  // a pair, a letter, an escaped backslash
      {R"({"a":"\\\ud800"})", R"({"a":"\\\ufffd"})"},
      {"{}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto repaired = with_unpaired_surrogates_replaced(c.text);
    if (!c.expected) {
      EXPECT_FALSE(repaired);
      continue;
    }
    ASSERT_TRUE(repaired);
    EXPECT_EQ(*repaired, c.expected);
  }
  const auto read = read_envelope_arguments(*with_unpaired_surrogates_replaced(R"({"a":"x\udfffy"})"));
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read->at("a"), "x\xef\xbf\xbdy");
}

TEST(AnswerScript, PastesLargeStructuresThroughJsonParse) {
  // The text is exactly `bytes` long: two bytes for the opening bracket and quote, bytes-4
  // letters, and two for the closing quote and bracket.
  const auto array_of = [](std::size_t bytes) {
    std::string text = "[\"";
    text.append(bytes - 4, 'a');
    return text + "\"]";
  };
  // At exactly answer_literal_limit, 10240 bytes, the structure is pasted into the callback call
  // as a literal; one byte more and it goes through JSON.parse('…') instead.
  const std::string exact = array_of(answer_literal_limit);
  ASSERT_EQ(exact.size(), 10240u);
  EXPECT_NE(answer_script(7, exact).find("window['_7'](" + exact + ")"), std::string::npos);

  const std::string over = array_of(answer_literal_limit + 1);
  EXPECT_NE(answer_script(7, over).find("window['_7'](JSON.parse('" + over + "'))"), std::string::npos);

  // A bare string of 20000 bytes (19998 letters plus two quotes) is still pasted as a literal, so
  // the switch to JSON.parse applies to structures, not to strings.
  const std::string long_string = "\"" + std::string(19998, 'b') + "\"";
  EXPECT_NE(answer_script(7, long_string).find("window['_7'](" + long_string + ")"), std::string::npos);
}

TEST(AnswerScript, CallsTheCallbackOrWarns) {
  // The script calls the callback stored under window['_<id>'] and carries a console.warn that
  // names the id, for when no such callback is there.
  const std::string script = answer_script(4242, "null");
  EXPECT_NE(script.find("window['_4242']"), std::string::npos);
  EXPECT_NE(script.find("console.warn("), std::string::npos);
  EXPECT_NE(script.find("4242"), std::string::npos);
}

// Letters of any script, non-Latin digits, the empty name and the marks - / _ : pass. Spaces,
// quotes, backslash, dot, the invalid byte 0xff and any line break fail. "x\n" fails too, so a
// trailing newline is not tolerated the way a regex end anchor might allow.
TEST(EventNames, FollowTheNameRule) {
  for (const char* good : {"kovra://resize", "laravel:notify", "", "añoÉ", "कि", "a-b/c_d:1", "٣"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  for (const char* bad : {"a b", "it's", "a\\b", "x.y", "a\"", "\xff", "x\n", "\n", "x\r", "x\n\n"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

TEST(FacilityReader, NamesUnknownCommandsAndGroups) {
  // One expected name is quoted alone, two are joined with "or", and three or more become "one of"
  // with a comma-separated list.
  EXPECT_EQ(unknown_variant_text("x", {"a"}), "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant_text("x", {"a", "b"}), "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant_text("x", {"a", "b", "c"}), "unknown variant `x`, expected one of `a`, `b`, `c`");

  auto cmd = read_facility_command(json{{"cmd", "nope"}}, {"listen", "unlisten", "emit"});
  ASSERT_FALSE(cmd.ok());
  // facility_refusal passes the reader's text through unchanged, except when the unknown variant
  // is the group's own name, which becomes the not-enabled text.
  EXPECT_EQ(facility_refusal("Event", cmd.error().text),
            "unknown variant `nope`, expected one of `listen`, `unlisten`, `emit`");
  auto named_as_group = read_facility_command(json{{"cmd", "Event"}}, {"listen"});
  EXPECT_EQ(facility_refusal("Event", named_as_group.error().text), not_enabled_text("Event"));
  EXPECT_EQ(not_enabled_text("Fs"),
            "The `Fs` module is not enabled. You must enable one of its APIs in the allowlist.");
}

// Plain group names, whatever their case and even empty, get the not-enabled text. A name with a
// backquote gets the reader's unknown-variant text listing the seven answered groups. Traced: for
// "a`b" the reader's text holds "a`b`", whose first quoted span is "a", so the name is not read
// back as the group itself.
TEST(FacilityReader, RefusesUnansweredGroupsAsTheReaderNamesThem) {
  const std::string groups = ", expected one of `App`, `Window`, `Shell`, `Event`, `Dialog`, `Notification`, `Http`";
  const std::pair<const char*, std::string> cases[] = {
      {"Fs", not_enabled_text("Fs")},
      {"fs", not_enabled_text("fs")},
      {"", not_enabled_text("")},
      {"App", not_enabled_text("App")},
      // The name between the reader's first pair of backquotes is not the whole group name.
      {"a`b", "unknown variant `a`b`" + groups},
      {"Fs`", "unknown variant `Fs``" + groups},
  };
  for (const auto& [group, refusal] : cases) EXPECT_EQ(unanswered_group_refusal(group), refusal) << group;
}

TEST(JsonReader, DescribesFoundValues) {
  // Found values are described with their kind; scalars also carry their value. A string is shown
  // in double quotes with its inner quote escaped, and arrays and objects appear only as
  // "sequence" and "map".
  EXPECT_EQ(describe_json_value(nullptr), "null");
  EXPECT_EQ(describe_json_value(true), "boolean `true`");
  EXPECT_EQ(describe_json_value(5), "integer `5`");
  EXPECT_EQ(describe_json_value(1.5), "floating point `1.5`");
  EXPECT_EQ(describe_json_value("t\"x"), "string \"t\\\"x\"");
  EXPECT_EQ(describe_json_value(json::array()), "sequence");
  EXPECT_EQ(describe_json_value(json::object()), "map");
}

}  // namespace
}  // namespace orvalia
