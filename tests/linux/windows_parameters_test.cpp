// The Linux port splits a Windows parameter text as the Windows C run time does.
#include <gtest/gtest.h>

#include "windows_parameters.hpp"

namespace orvalia::linux_port {
namespace {

using Words = std::vector<std::string>;

// Each case pairs a parameter text with the words split_windows_parameters must return. For
// example, three backslashes before a quote give one backslash and a literal quote ("a\\\"b"
// becomes a\"b), and a doubled quote inside quotes gives one literal quote. Backslashes that are
// not before a quote stay as they are.
TEST(WindowsParameters, SplitLikeTheWindowsRunTime) {
  const std::pair<std::string, Words> cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"/P /R /NS /UPDATE /ARGS", {"/P", "/R", "/NS", "/UPDATE", "/ARGS"}},
      {"  a\t\tb  ", {"a", "b"}},
      {R"(/i "C:\Temp\.tmpAb12Cd\.tmp.msi" /passive)", {"/i", R"(C:\Temp\.tmpAb12Cd\.tmp.msi)", "/passive"}},
      {R"(LAUNCHAPPARGS="")", {"LAUNCHAPPARGS="}},
      {R"(LAUNCHAPPARGS="--hidden ""x y"" """"")", {R"(LAUNCHAPPARGS=--hidden "x y" "")"}},
      {R"(a\\\"b c)", {R"(a\"b)", "c"}},
      {R"("a\\" b)", {R"(a\)", "b"}},
      {R"(a\b c\\)", {R"(a\b)", R"(c\\)"}},
      {R"("" x)", {"", "x"}},
      {R"(it's "unclosed quote)", {"it's", "unclosed quote"}},
  };
  // One loop checks every case, so streaming the text into the failure message is what identifies
  // a failing case.
  for (const auto& [text, words] : cases) EXPECT_EQ(split_windows_parameters(text), words) << text;
}

}  // namespace
}  // namespace orvalia::linux_port
