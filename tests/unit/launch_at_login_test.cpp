/*
 * Tests LaunchAtLogin against a fake registry and a fake system. Switching on writes the quoted
 * executable into a Run value and an approving binary value under the startup-approval key.
 * Switching off deletes only the Run value. The status is on only when the Run value has a string
 * type and the approval bytes approve. The tests also pin the order in which keys are opened and
 * with what access. They also check how executable-path and registry errors reach the caller, and
 * which writes remain after a partial failure.
 */
#include "commands/launch_at_login.hpp"

#include <gtest/gtest.h>

#include "command_fakes.hpp"
#include "utf16.hpp"

namespace orvalia {
namespace {

using testing::FakeRegistry;
using testing::FakeSystem;
using testing::RegistryValueData;
using Bytes = std::vector<std::uint8_t>;

// These bytes are what set(true) writes, and what status reads as approving: a nonzero first byte
// and eight zero bytes after it.
const Bytes approving = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The text is stored as UTF-16LE with a NUL terminator, so 3000 characters take 6002 bytes.
RegistryValueData string_value(std::u16string_view text, std::uint32_t type = registry_type::string) {
  return {type, utf16le_bytes(text, Terminator::nul)};
}

class LaunchAtLoginTest : public ::testing::Test {
 protected:
  // operator[] creates both keys empty, so every test starts with both present. One test erases
  // the approval key to cover its absence.
  LaunchAtLoginTest() {
    registry.keys[run_key_path];
    registry.keys[startup_approved_key_path];
  }

  FakeRegistry::Values& run() { return registry.keys[run_key_path]; }
  FakeRegistry::Values& approved() { return registry.keys[startup_approved_key_path]; }
  // A read error fails the test and then yields false. "Off" and "error" return the same value,
  // but only an error records a failure.
  bool status() {
    auto result = launch.status();
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() && result.value();
  }

  FakeSystem system;
  FakeRegistry registry;
  // launch is declared after system and registry, so both are constructed before it takes them.
  LaunchAtLogin launch{system, registry};
};

TEST_F(LaunchAtLoginTest, SwitchingOnWritesTheQuotedCommandLineAndTheApproval) {
  ASSERT_TRUE(launch.set(true).ok());
  // The command line is the fake's executable path in quotes plus a trailing space, with no
  // arguments after it.
  EXPECT_EQ(run().at(u"OrvaliaDesktop"), string_value(u"\"/opt/orvalia/orvalia-desktop\" "));
  EXPECT_EQ(approved().at(u"OrvaliaDesktop"), (RegistryValueData{registry_type::binary, approving}));
  EXPECT_TRUE(status());

  using Access = RegistryAccess;
  // set opens the Run key and then the approval key for writing. status opens them in the same
  // order for reading.
  EXPECT_EQ(registry.opened, (std::vector<std::pair<std::u16string, Access>>{
                                 {run_key_path, Access::set_value},
                                 {startup_approved_key_path, Access::set_value},
                                 {run_key_path, Access::read},
                                 {startup_approved_key_path, Access::read},
                             }));
}

TEST_F(LaunchAtLoginTest, SwitchingOffDeletesOnlyTheRunValue) {
  ASSERT_TRUE(launch.set(true).ok());
  ASSERT_TRUE(launch.set(false).ok());
  EXPECT_FALSE(status());
  EXPECT_FALSE(run().contains(u"OrvaliaDesktop"));
  EXPECT_EQ(approved().at(u"OrvaliaDesktop").data, approving);

  // Deleting a value that is already gone surfaces the system's "not found" text as an error; the
  // approval value is still left alone.
  const Status again = launch.set(false);  // nothing left to delete
  EXPECT_EQ(again.error_text(), "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(approved().size(), 1u);
}

// A value shorter than eight bytes approves, including an empty one. Otherwise the value approves
// only when its last eight bytes are all zero, whatever comes before them. For example, twelve
// bytes ending in a 1 do not approve.
TEST_F(LaunchAtLoginTest, ApprovalDecidesWhenTheRunValueIsPresent) {
  struct Case {
    const char* name;
    std::optional<Bytes> approval;  // nothing: no value under the key
    bool expected;
  };
  const Case cases[] = {
      {"no approval value", std::nullopt, true},
      {"approving bytes", approving, true},
      {"disabled with a time stamp", Bytes{3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01}, false},
      {"shorter than 8 bytes", Bytes{3, 1, 1, 1, 1, 1, 1}, true},
      {"empty", Bytes{}, true},
      {"exactly 8 zero bytes", Bytes(8, 0), true},
      {"only bytes before the last 8 set", Bytes{9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"last byte set", Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Run value names another program, yet status still counts it as present.
    run()[u"OrvaliaDesktop"] = string_value(u"\"C:\\elsewhere\\other.exe\" --flag");  // another path still counts
    approved().clear();
    if (c.approval) approved()[u"OrvaliaDesktop"] = RegistryValueData{registry_type::binary, *c.approval};
    EXPECT_EQ(status(), c.expected);

    // An absent approval value is passed as nullopt. The direct check must agree with what status
    // returned for the same bytes.
    std::optional<std::span<const std::uint8_t>> data;
    if (c.approval) data = std::span<const std::uint8_t>(*c.approval);
    EXPECT_EQ(startup_approval_approves(data), c.expected);
  }
}

// The stored value has nonzero bytes in its last eight, so status starts false. set(true) rewrites
// the approval to approving bytes, and status turns true.
TEST_F(LaunchAtLoginTest, SwitchingOnAgainApprovesADisabledEntry) {
  run()[u"OrvaliaDesktop"] = string_value(u"\"x\" ");
  approved()[u"OrvaliaDesktop"] = RegistryValueData{registry_type::binary, Bytes{3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}};
  EXPECT_FALSE(status());
  ASSERT_TRUE(launch.set(true).ok());
  EXPECT_TRUE(status());
}

// Without the approval key, set(true) does not create it, and status treats the missing approval
// as approving.
TEST_F(LaunchAtLoginTest, MissingApprovalKeyApprovesAndIsNotCreated) {
  registry.keys.erase(startup_approved_key_path);
  ASSERT_TRUE(launch.set(true).ok());
  EXPECT_TRUE(status());
  EXPECT_FALSE(registry.keys.contains(startup_approved_key_path));
}

// Only the three string types count as present; DWORD, binary, 0, 12 and 13 do not.
TEST_F(LaunchAtLoginTest, OnlyStringTypesCountAsPresent) {
  struct Case {
    std::uint32_t type;
    bool present;
  };
  const Case cases[] = {{registry_type::string, true},   {registry_type::expand_string, true},
                        {registry_type::multi_string, true}, {registry_type::dword, false},
                        {registry_type::binary, false},  {0, false}, {12, false}, {13, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    run()[u"OrvaliaDesktop"] = string_value(u"\"x\" ", c.type);
    EXPECT_EQ(status(), c.present);
  }
}

// The Run value is 6002 bytes and the approval value 5000 bytes. Flipping only the final byte
// changes the status, so the whole approval value is read.
TEST_F(LaunchAtLoginTest, LongValuesAreReadByGrowingTheBuffer) {
  run()[u"OrvaliaDesktop"] = string_value(std::u16string(3000, u'x'));  // 6002 bytes
  approved()[u"OrvaliaDesktop"] = RegistryValueData{registry_type::binary, Bytes(5000, 0)};
  EXPECT_TRUE(status());
  approved()[u"OrvaliaDesktop"].data.back() = 1;
  EXPECT_FALSE(status());
}

// Both executable-path failures end set and status before the registry is touched, as the empty
// open list shows.
TEST_F(LaunchAtLoginTest, ExecutablePathFailuresEndBothCommands) {
  system.executable_error = 122;
  EXPECT_EQ(launch.set(true).error_text(), "System error 122. (os error 122)");
  EXPECT_EQ(launch.status().error().text, "System error 122. (os error 122)");

  system.executable_error = error_code::success;
  system.executable = std::nullopt;
  EXPECT_EQ(launch.set(true).error_text(), "No se pudo resolver la ruta del ejecutable");
  EXPECT_EQ(launch.status().error().text, "No se pudo resolver la ruta del ejecutable");
  EXPECT_TRUE(registry.opened.empty());
}

TEST_F(LaunchAtLoginTest, RegistryFailuresCarryTheSystemText) {
  // The Run value is written before the approval value, so a failing approval write leaves the Run
  // value in place and the approval key empty.
  registry.set_failures[startup_approved_key_path] = 5;
  EXPECT_EQ(launch.set(true).error_text(), "System error 5. (os error 5)");
  EXPECT_TRUE(run().contains(u"OrvaliaDesktop"));  // the Run value stays written
  EXPECT_TRUE(approved().empty());

  registry.set_failures[run_key_path] = 5;
  run().clear();
  EXPECT_EQ(launch.set(true).error_text(), "System error 5. (os error 5)");
  EXPECT_TRUE(run().empty());

  // A failure to open the Run key ends set(true), set(false) and status alike, with the same
  // system text.
  registry.open_failures[run_key_path] = 5;
  EXPECT_EQ(launch.set(true).error_text(), "System error 5. (os error 5)");
  EXPECT_EQ(launch.set(false).error_text(), "System error 5. (os error 5)");
  EXPECT_EQ(launch.status().error().text, "System error 5. (os error 5)");
}

}  // namespace
}  // namespace orvalia
