// Runs inside a private session bus whose notification server records every Notify call into the
// file named by ORVALIA_TEST_NOTIFICATIONS (session_services.py --notifications).
#include "freedesktop_toaster.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include "session_wait.hpp"

namespace orvalia::linux_port {
namespace {

using json = nlohmann::json;
using testing::lines_of_file_in;
using testing::run_until;

std::vector<json> recorded() {
  std::vector<json> out;
  for (const std::string& line : lines_of_file_in("ORVALIA_TEST_NOTIFICATIONS")) out.push_back(json::parse(line));
  return out;
}

std::size_t questions() { return lines_of_file_in("ORVALIA_TEST_CAPABILITY_QUESTIONS").size(); }

TEST(FreedesktopToaster, SendsTitleAndBodyWithoutSoundIconOrActions) {
  ASSERT_NE(std::getenv("ORVALIA_TEST_NOTIFICATIONS"), nullptr);
  FreedesktopToaster toaster;
  EXPECT_EQ(toaster.windows_major_version(), 10u);
  const std::size_t before = recorded().size();
  toaster.show(Toast{"com.orvalia.desktop", "<toast/>", "Tom & <Jerry>", "a < b & \"c\""});
  ASSERT_TRUE(run_until([&] { return recorded().size() == before + 1; }));
  const json notification = recorded().back();
  EXPECT_EQ(notification["app_name"], "com.orvalia.desktop");
  EXPECT_EQ(notification["summary"], "Tom & <Jerry>");
  // A server that reads body markup gets the characters escaped, one that does not gets them as
  // they are; both show them literally.
  const bool markup = std::getenv("ORVALIA_TEST_BODY_MARKUP") != nullptr;
  EXPECT_EQ(notification["body"], markup ? "a &lt; b &amp; &quot;c&quot;" : "a < b & \"c\"");
  EXPECT_EQ(notification["hints"], (json{{"suppress-sound", true}}));
  EXPECT_EQ(notification["app_icon"], "");
  EXPECT_EQ(notification["actions"], json::array());
  EXPECT_EQ(notification["expire_timeout"], -1);
}

// The server (which reads body markup) answers the question about its capabilities only once the
// test lets it: showing a toast meanwhile returns at once, the toasts wait for the answer and then
// go out in order, and the question is asked once.
TEST(FreedesktopToasterHeld, ToastsWaitForTheServersAnswerWithoutHoldingTheCaller) {
  const char* release = std::getenv("ORVALIA_TEST_CAPABILITY_RELEASE");
  ASSERT_NE(release, nullptr);
  FreedesktopToaster toaster;
  toaster.show(Toast{"com.orvalia.desktop", "", "first", "a < b"});
  toaster.show(Toast{"com.orvalia.desktop", "", "second", "c & d"});
  ASSERT_TRUE(run_until([] { return questions() == 1; })) << questions() << " questions";
  EXPECT_TRUE(recorded().empty());

  std::ofstream(release) << "";
  ASSERT_TRUE(run_until([] { return recorded().size() == 2; }));
  EXPECT_EQ(recorded()[0]["summary"], "first");
  EXPECT_EQ(recorded()[0]["body"], "a &lt; b");
  EXPECT_EQ(recorded()[1]["summary"], "second");
  EXPECT_EQ(recorded()[1]["body"], "c &amp; d");

  toaster.show(Toast{"com.orvalia.desktop", "", "third", "e"});
  ASSERT_TRUE(run_until([] { return recorded().size() == 3; }));
  EXPECT_EQ(questions(), 1u);
}

}  // namespace
}  // namespace orvalia::linux_port
