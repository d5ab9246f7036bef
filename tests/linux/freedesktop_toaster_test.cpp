// Runs inside a private session bus whose notification server records every Notify call into the
// file named by ORVALIA_TEST_NOTIFICATIONS (session_services.py --notifications).
#include "freedesktop_toaster.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace orvalia::linux_port {
namespace {

using json = nlohmann::json;

std::vector<json> recorded() {
  const char* file = std::getenv("ORVALIA_TEST_NOTIFICATIONS");
  std::vector<json> out;
  if (!file) return out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

TEST(FreedesktopToaster, SendsTitleAndBodyWithoutSoundIconOrActions) {
  ASSERT_NE(std::getenv("ORVALIA_TEST_NOTIFICATIONS"), nullptr);
  FreedesktopToaster toaster;
  EXPECT_EQ(toaster.windows_major_version(), 10u);
  const std::size_t before = recorded().size();
  toaster.show(Toast{"com.orvalia.desktop", "<toast/>", "Tom & <Jerry>", "a < b & \"c\""});
  const std::vector<json> after = recorded();
  ASSERT_EQ(after.size(), before + 1);
  const json& notification = after.back();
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

}  // namespace
}  // namespace orvalia::linux_port
