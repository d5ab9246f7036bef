/*
 * Tests the path from payload text to toast. read_notify_payload turns event text into a title and
 * body, toast_document renders them as toast XML, and Notifications hands that document to the
 * system's toaster on a worker pool. The fixture gives Notifications a fake system whose
 * executable sits in a temporary folder, a recording toaster and a two-thread pool. settled()
 * destroys the pool, so every queued toast has been shown before a test reads the toaster.
 */
#include "commands/notifications.hpp"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <memory>

#include "command_fakes.hpp"
#include "commands/notify_payload.hpp"
#include "temp_folder.hpp"
#include "commands/toast_document.hpp"

namespace orvalia {
namespace {

using testing::FakeSystem;
using testing::RecordingToaster;

// An object needs both title and body as strings, and other members are skipped whatever they
// hold. An array must hold exactly two strings. Top-level keys may not repeat, only space, tab, CR
// and LF may surround the value, and nothing may follow it, not even NUL bytes inside the view's
// length.
TEST(NotifyPayload, ReadsObjectsAndPairsStrictly) {
  struct Case {
    std::string_view text;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  using P = std::pair<std::string, std::string>;
  const Case cases[] = {
      {R"({"title":"A","body":"B"})", P{"A", "B"}},
      {R"({"body":"B","extra":[1,{"x":1,"x":2}],"title":"A"})", P{"A", "B"}},  // nested members are ignored
      {R"(["A","B"])", P{"A", "B"}},
      {" \t\r\n{\"title\":\"\",\"body\":\"\"}\n ", P{"", ""}},
      {R"({"title":"A\u00f1\ud83d\udd11","body":"<b>&"})", P{"A\xC3\xB1\xF0\x9F\x94\x91", "<b>&"}},
      {"{}", std::nullopt},
      {R"({"title":"A"})", std::nullopt},
      {R"({"title":"A","body":5})", std::nullopt},
      {R"({"title":null,"body":"B"})", std::nullopt},
      {R"("{\"title\":\"A\",\"body\":\"B\"}")", std::nullopt},  // a string holding an object's text
      {R"(["A"])", std::nullopt},
      {R"(["A","B","C"])", std::nullopt},
      {R"(["A",2])", std::nullopt},
      {R"({"title":"A","title":"A","body":"B"})", std::nullopt},
      {R"({"title":"A","body":"B","x":1,"x":1})", std::nullopt},
      {R"({"title":"A","body":"B"} x)", std::nullopt},
      {R"({"title":"A","body":"B"}{})", std::nullopt},
      {"\f{\"title\":\"A\",\"body\":\"B\"}", std::nullopt},         // form feed is no JSON whitespace
      {"\xEF\xBB\xBF{\"title\":\"A\",\"body\":\"B\"}", std::nullopt},  // nor is a byte-order mark
      {"", std::nullopt},
      {"not json", std::nullopt},
      {std::string_view("{\"title\":\"A\",\"body\":\"B\"}\0junk", 30), std::nullopt},  // a NUL ends no text
      {std::string_view("{\"title\":\"A\",\"body\":\"B\"}\0", 26), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<NotifyPayload> read = read_notify_payload(c.text);
    // This is ASSERT rather than EXPECT, so a wrong outcome stops the test before `c.expected` is
    // dereferenced below.
    ASSERT_EQ(read.has_value(), c.expected.has_value());
    if (read) {
      EXPECT_EQ(read->title, c.expected->first);
      EXPECT_EQ(read->body, c.expected->second);
    }
  }
}

// Text 1 carries the title, text 2 stays empty and text 3 carries the body; &, ", <, ' and > are
// written as entities. With 6 as the first argument the binding names ToastText04 instead of the
// ToastGeneric seen for 7 and 10.
TEST(ToastDocument, IsShortSilentAndEscaped) {
  EXPECT_EQ(toast_document(10, "Tom & \"Jerry\"", "<it's> done"),
            "<toast duration=\"short\"><visual><binding template=\"ToastGeneric\">"
            "<text id=\"1\">Tom &amp; &quot;Jerry&quot;</text><text id=\"2\"></text>"
            "<text id=\"3\">&lt;it&apos;s&gt; done</text></binding></visual>"
            "<audio silent=\"true\" /></toast>");
  EXPECT_EQ(toast_document(7, "", ""),
            "<toast duration=\"short\"><visual><binding template=\"ToastGeneric\">"
            "<text id=\"1\"></text><text id=\"2\"></text><text id=\"3\"></text></binding></visual>"
            "<audio silent=\"true\" /></toast>");
  EXPECT_NE(toast_document(6, "a", "b").find("template=\"ToastText04\""), std::string::npos);
}

// The text of each `text` element of a document that an XML parser accepts, in order; nothing
// when the parser refuses the document.
std::optional<std::vector<std::string>> parsed_toast_texts(const std::string& document) {
  // The unique_ptr frees the document with xmlFreeDoc on every return path. NONET keeps the parser
  // off the network, and the other two flags stop refused input from printing.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(document.data(), static_cast<int>(document.size()), "toast.xml", "UTF-8",
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      &xmlFreeDoc);
  if (!doc) return std::nullopt;
  std::vector<std::string> texts;
  // The lambda takes itself as `self` so it can recurse: it visits each sibling, then that
  // sibling's children, so texts are collected in document order.
  const auto walk = [&](auto& self, xmlNode* node) -> void {
    for (; node; node = node->next) {
      if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>("text"))) {
        // xmlNodeGetContent returns a copy the caller owns, so it is freed once the std::string
        // holds the text.
        xmlChar* content = xmlNodeGetContent(node);
        texts.emplace_back(reinterpret_cast<const char*>(content));
        xmlFree(content);
      }
      self(self, node->children);
    }
  };
  walk(walk, xmlDocGetRootElement(doc.get()));
  return texts;
}

TEST(ToastDocument, IsWellFormedWhateverTheTextHolds) {
  const std::string replaced = "\xEF\xBF\xBD";  // U+FFFD
  std::string every_control;
  std::string every_control_replaced;
  // Each code below 0x20 goes in once. A parser gives tab and LF back as they are and CR as LF,
  // while every other control must come back as U+FFFD, since XML forbids those characters.
  for (int c = 0; c < 0x20; ++c) {
    every_control += static_cast<char>(c);
    every_control_replaced += c == '\t' || c == '\n' ? std::string(1, static_cast<char>(c))
                              : c == '\r'              ? std::string("\n")  // parsers read a lone CR as LF
                                                       : replaced;
  }
  const std::pair<std::string, std::string> cases[] = {
      {every_control, every_control_replaced},
      {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "a" + replaced + "b" + replaced + "c"},  // U+FFFE, U+FFFF
      {"\xEF\xBF\xBD\xEF\xBF\xBC\xF0\x9F\x94\x91\x7F", "\xEF\xBF\xBD\xEF\xBF\xBC\xF0\x9F\x94\x91\x7F"},  // allowed
      {"<b>&amp;\"'</b>", "<b>&amp;\"'</b>"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(::testing::PrintToString(text));
    // The body is the same text behind "body ", so one case checks both text 1 and text 3, with
    // text 2 empty between them.
    const auto texts = parsed_toast_texts(toast_document(10, text, "body " + text));
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(*texts, (std::vector<std::string>{shown, "", "body " + shown}));
  }
}

class NotificationsTest : public ::testing::Test {
 protected:
  // The executable lives in the test's own folder so a test can lay a CMakeCache.txt beside it.
  NotificationsTest() { system.executable = (folder.path() / "orvalia-desktop").string(); }

  // Waits for the tasks already handed to the pool, then gives what reached the toaster.
  std::vector<Toast> settled() {
    pool.reset();
    return toaster.shown();
  }

  testing::TempFolder folder;  // named by the test: parallel test processes may lay out memory alike
  FakeSystem system;
  RecordingToaster toaster;
  // This is declared before `notifications`, which is built from `*pool`, so the pool exists
  // first.
  std::optional<WorkerPool> pool{std::in_place, 2};
  Notifications notifications{system, toaster, *pool, "com.orvalia.desktop"};
};

TEST_F(NotificationsTest, CommandHandsTheToastToTheSystem) {
  ASSERT_TRUE(notifications.show("Hi <there>", "").ok());
  const auto toasts = settled();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].app_id, "com.orvalia.desktop");
  EXPECT_EQ(toasts[0].title, "Hi <there>");
  EXPECT_EQ(toasts[0].body, "");
  EXPECT_EQ(toasts[0].document, toast_document(10, "Hi <there>", ""));
}

TEST_F(NotificationsTest, DevelopmentBuildFolderFallsBackToTheNotifiersIdentity) {
  // A CMakeCache.txt beside the executable marks a build folder, and the toast then carries the
  // fixed identity below in place of the configured app id.
  std::ofstream(folder.path() / "CMakeCache.txt") << "# build tree\n";
  ASSERT_TRUE(notifications.show("t", "b").ok());
  const auto toasts = settled();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].app_id, "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST_F(NotificationsTest, UnknownExecutablePathFailsTheCommandAndShowsNothing) {
  // A path lookup failing with code 2 becomes the command's error: the system's message with the
  // code appended.
  system.executable_error = 2;
  EXPECT_EQ(notifications.show("t", "b").error_text(), "The system cannot find the file specified. (os error 2)");
  EXPECT_TRUE(settled().empty());
}

TEST_F(NotificationsTest, EventShowsWellFormedPayloadsOnly) {
  notifications.on_notify_event(std::string(R"({"title":"A","body":"B","x":1})"));
  notifications.on_notify_event(std::string(R"(["C","D"])"));
  for (const auto& malformed : {std::optional<std::string>{}, std::optional<std::string>("{}"),
                                std::optional<std::string>(R"({"title":"A"})")}) {
    notifications.on_notify_event(malformed);
  }
  // That is one request for each readable payload; the absent payload and the two malformed ones
  // made none.
  EXPECT_EQ(system.path_requests, 2);  // a malformed payload goes no further than its reading
  auto toasts = settled();
  ASSERT_EQ(toasts.size(), 2u);
  // The two workers may show the toasts in either order, so they are sorted by title before
  // comparing.
  std::sort(toasts.begin(), toasts.end(), [](const Toast& a, const Toast& b) { return a.title < b.title; });
  EXPECT_EQ(toasts[0].title, "A");
  EXPECT_EQ(toasts[0].body, "B");
  EXPECT_EQ(toasts[1].title, "C");
  EXPECT_EQ(toasts[1].body, "D");
}

}  // namespace
}  // namespace orvalia
