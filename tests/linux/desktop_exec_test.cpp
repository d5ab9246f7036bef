/*
 * Checks that exec_line, which builds a desktop-entry Exec value from an argument list, and
 * exec_arguments, which parses one back, undo each other. It also checks how exec_arguments reads
 * lines written by other programs, including field codes and malformed quoting.
 */
#include "desktop_exec.hpp"

#include <gtest/gtest.h>

namespace orvalia::linux_port {
namespace {

using Arguments = std::vector<std::string>;

TEST(DesktopExec, QuotesEveryArgumentAndReadsItBack) {
  // Each argument is double-quoted, and a percent in a later argument is doubled; a percent in the
  // program path instead makes the line run the program through /bin/sh -c, with the path passed
  // as $0.
  const std::vector<std::pair<Arguments, std::string>> cases = {
      {{"/opt/orvalia/orvalia-desktop"}, R"("/opt/orvalia/orvalia-desktop")"},
      {{"/home/ana/Mis programas/orvalia"}, R"("/home/ana/Mis programas/orvalia")"},
      {{"/opt/orvalia", "--at=50%u"}, R"("/opt/orvalia" "--at=50%%u")"},
      {{"/tmp/100%/orvalia", "--flag"}, R"("/bin/sh" "-c" "exec \"\$0\" \"\$@\"" "/tmp/100%%/orvalia" "--flag")"},
      {{R"(/tmp/"quoted"/orvalia)"}, R"("/tmp/\"quoted\"/orvalia")"},
      {{R"(/tmp/a\b/$HOME/`id`/orvalia)"}, R"("/tmp/a\\b/\$HOME/\`id\`/orvalia")"},
      {{"/tmp/it's/orvalia", ""}, R"("/tmp/it's/orvalia" "")"},
  };
  for (const auto& [arguments, line] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(exec_line(arguments), line);
    // Every written line must parse back to exactly the arguments it was built from.
    EXPECT_EQ(exec_arguments(line), std::optional<Arguments>(arguments));
  }
}

// Lines that other programs write, read as a launcher reads them.
TEST(DesktopExec, ReadsLinesOfOtherWriters) {
  // %U is dropped whole and %f leaves the rest of its word; an unclosed quote, a lone percent or
  // an unknown code like %z yields nullopt; an empty line yields no arguments.
  const std::vector<std::pair<std::string, std::optional<Arguments>>> cases = {
      {"orvalia-desktop", Arguments{"orvalia-desktop"}},
      {"  /usr/bin/orvalia   --flag  ", Arguments{"/usr/bin/orvalia", "--flag"}},
      {"/usr/bin/orvalia %U", Arguments{"/usr/bin/orvalia"}},
      {"/usr/bin/orvalia --file=%f", Arguments{"/usr/bin/orvalia", "--file="}},
      {R"(/usr/bin/my\ app 'single quoted' "a\b")", Arguments{"/usr/bin/my app", "single quoted", R"(a\b)"}},
      {"", Arguments{}},
      {R"("/usr/bin/orvalia)", std::nullopt},
      {"'/usr/bin/orvalia", std::nullopt},
      {"/usr/bin/orvalia 100%", std::nullopt},
      {"/usr/bin/orvalia %z", std::nullopt},
  };
  for (const auto& [line, arguments] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(exec_arguments(line), arguments);
  }
}

}  // namespace
}  // namespace orvalia::linux_port
