#include "commands/notifications.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "command_fakes.hpp"
#include "commands/notify_payload.hpp"
#include "commands/toast_document.hpp"

namespace orvalia {
namespace {

using testing::FakeSystem;
using testing::RecordingToaster;
namespace fs = std::filesystem;

TEST(NotifyPayload, ReadsObjectsAndPairsStrictly) {
  struct Case {
    const char* text;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<NotifyPayload> read = read_notify_payload(c.text);
    ASSERT_EQ(read.has_value(), c.expected.has_value());
    if (read) {
      EXPECT_EQ(read->title, c.expected->first);
      EXPECT_EQ(read->body, c.expected->second);
    }
  }
}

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

class TempFolder {
 public:
  TempFolder() : m_path(fs::temp_directory_path() / ("orvalia-notify-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
    fs::create_directories(m_path);
  }
  ~TempFolder() { fs::remove_all(m_path); }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

class NotificationsTest : public ::testing::Test {
 protected:
  NotificationsTest() { system.executable = (folder.path() / "orvalia-desktop").string(); }

  // Waits for the tasks already handed to the pool, then gives what reached the toaster.
  std::vector<Toast> settled() {
    pool.reset();
    return toaster.shown();
  }

  TempFolder folder;
  FakeSystem system;
  RecordingToaster toaster;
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
  std::ofstream(folder.path() / "CMakeCache.txt") << "# build tree\n";
  ASSERT_TRUE(notifications.show("t", "b").ok());
  const auto toasts = settled();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].app_id, "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST_F(NotificationsTest, UnknownExecutablePathFailsTheCommandAndShowsNothing) {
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
  EXPECT_EQ(system.path_requests, 2);  // a malformed payload goes no further than its reading
  auto toasts = settled();
  ASSERT_EQ(toasts.size(), 2u);
  std::sort(toasts.begin(), toasts.end(), [](const Toast& a, const Toast& b) { return a.title < b.title; });
  EXPECT_EQ(toasts[0].title, "A");
  EXPECT_EQ(toasts[0].body, "B");
  EXPECT_EQ(toasts[1].title, "C");
  EXPECT_EQ(toasts[1].body, "D");
}

}  // namespace
}  // namespace orvalia
