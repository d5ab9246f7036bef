// Staging a verified package: its kind by the first bytes, bare installers, ZIP extraction in
// archive order with unsafe entries refused, and the installer picked from the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fake_platform.hpp"
#include "temp_folder.hpp"
#include "update/staging.hpp"
#include "update/zip_extract.hpp"
#include "update_fixtures.hpp"
#include "zip_fixture.hpp"

namespace orvalia {
namespace {

namespace fs = std::filesystem;
using testing::make_zip;
using testing::read_file;
using testing::ZipEntry;
using Kind = ZipEntry::Kind;

// Raw package bytes taken from text.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
// The eight bytes the classifier takes as the start of an MSI package; seven of them are not
// enough.
const std::string msi_magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

class Staging : public ::testing::Test {
 protected:
  // Points the fake system's temporary folder at this test's folder, so every staging directory
  // lands there and is removed with it.
  void SetUp() override { system.temp = temp.path(); }

  // Stages through the fake system, whose temporary folder SetUp has set.
  Result<InstallerPackage> stage(const std::vector<std::uint8_t>& package) { return stage_installer(system, package); }

  // Everything below the temporary folder, relative to it.
  std::set<std::string> everything() const {
    // Paths come back relative and with '/' separators; the emptiness check relies on that to tell
    // top-level entries from nested ones.
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
      out.insert(fs::relative(entry.path(), temp.path()).generic_string());
    }
    return out;
  }

  testing::TempFolder temp;
  testing::FakeSystem system;
};

TEST_F(Staging, ClassifiesByTheFirstBytesInOrder) {
  // The expected kinds pin how prefixes classify. Three bytes of a ZIP signature are unknown,
  // while "PK00PK\x03\x04" is still ZIP. Two bytes "MZ" make a setup program. An MSI needs all
  // eight bytes. Empty input is unknown.
  const std::pair<std::string, PackageFormat> cases[] = {
      {"PK\x03\x04rest", PackageFormat::zip},
      {std::string("PK\x05\x06", 4), PackageFormat::zip},
      {"PK\x07\x08", PackageFormat::zip},
      {"PK00PK\x03\x04", PackageFormat::zip},
      {"PK\x03", PackageFormat::unknown},
      {"PK\x01\x02", PackageFormat::unknown},
      {"MZ", PackageFormat::setup_program},
      {"MZ\x90", PackageFormat::setup_program},
      {msi_magic, PackageFormat::msi},
      {msi_magic.substr(0, 7), PackageFormat::unknown},
      {"M", PackageFormat::unknown},
      {"", PackageFormat::unknown},
      {"#!/bin/sh\n", PackageFormat::unknown},
  };
  for (const auto& [start, format] : cases) EXPECT_EQ(classify_package(bytes(start)), format) << start;
}

// A bare package is written whole as ".tmp.exe" or ".tmp.msi", keeping its kind, inside a
// directory made for it.
TEST_F(Staging, BareInstallersGetTheirNamesInAFreshDirectory) {
  auto exe = stage(bytes("MZ setup program"));
  ASSERT_TRUE(exe.ok()) << exe.error().text;
  EXPECT_EQ(exe->kind, InstallerKind::setup_program);
  EXPECT_EQ(exe->path.filename(), ".tmp.exe");
  EXPECT_EQ(read_file(exe->path), "MZ setup program");

  auto msi = stage(bytes(msi_magic + "database"));
  ASSERT_TRUE(msi.ok()) << msi.error().text;
  EXPECT_EQ(msi->kind, InstallerKind::msi);
  EXPECT_EQ(msi->path.filename(), ".tmp.msi");

  // Each in a directory of its own: ".tmp" and six letters or digits, open to its owner only.
  for (const fs::path& dir : {exe->path.parent_path(), msi->path.parent_path()}) {
    EXPECT_EQ(dir.parent_path(), temp.path());
    const std::string name = dir.filename().string();
    // The 4 characters of ".tmp" plus 6 random letters or digits give 10.
    ASSERT_EQ(name.size(), 10u) << name;
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    EXPECT_TRUE(std::all_of(name.begin() + 4, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
#ifndef _WIN32  // Windows keeps no permission bits for others
    // Neither group nor others may have any access to the staging directory.
    EXPECT_EQ(fs::status(dir).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
#endif
  }
  // Two stagings never share a directory.
  EXPECT_NE(exe->path.parent_path(), msi->path.parent_path());
}

// The same message covers an unknown format and an archive with no installer. Names are matched
// case-sensitively ("setup.EXE", "setup.Msi"), and only at the archive's top level
// ("bin/setup.exe").
TEST_F(Staging, UnknownPackagesAndArchivesWithoutAnInstallerAreRefused) {
  for (const auto& package : {bytes("#!/bin/sh\necho"), make_zip({{"readme.txt", "hello"}}),
                              make_zip({{"setup.EXE", "MZ"}, {"setup.Msi", "x"}, {"bin/setup.exe", "MZ"}})}) {
    auto staged = stage(package);
    ASSERT_FALSE(staged.ok());
    EXPECT_EQ(staged.error().text, "invalid updater binary format");
  }
}

// A name listed twice is written twice, so the later copy stays. The installer is the first ".exe"
// or ".msi" that the directory listing yields, not the first in the archive.
TEST_F(Staging, ZipIsExtractedInArchiveOrderAndItsFirstListedInstallerTaken) {
  auto staged = stage(make_zip({{"docs/", "", Kind::directory},
                                {"docs/notes/readme.txt", "read me"},
                                {"Orvalia_0.2.0_x64.msi", msi_magic},
                                {"Orvalia_0.2.0_x64-setup.exe", "MZ setup"},
                                {"docs/notes/readme.txt", "second copy wins"}}));
  ASSERT_TRUE(staged.ok()) << staged.error().text;
  const fs::path dir = staged->path.parent_path();
  EXPECT_EQ(read_file(dir / "docs" / "notes" / "readme.txt"), "second copy wins");
  EXPECT_EQ(read_file(dir / "Orvalia_0.2.0_x64.msi"), msi_magic);

  // Whichever of the two the listing yields first.
  fs::path first;
  // Mirrors the stager's choice by walking the extracted directory in listing order.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto ext = entry.path().extension();
    if (ext == ".exe" || ext == ".msi") {
      first = entry.path();
      break;
    }
  }
  EXPECT_EQ(staged->path, first);
  EXPECT_EQ(staged->kind, first.extension() == ".msi" ? InstallerKind::msi : InstallerKind::setup_program);
}

// Each archive lists a harmless installer first, and the checks after the loop show that even it
// was never written. A symbolic link entry is refused by its kind alone, even one pointing at
// "..", before any entry behind it is looked at.
TEST_F(Staging, EntriesThatWouldLeaveTheStagingDirectoryAreRefusedBeforeAnythingIsWritten) {
  const fs::path absolute = temp.path() / "absolute.txt";
  const std::pair<std::vector<ZipEntry>, std::string> cases[] = {
      {{{"setup.exe", "MZ"}, {"../escaped.txt", "out"}},
       "Kovra API error: the entry `../escaped.txt` leads out of the staging directory"},
      {{{"setup.exe", "MZ"}, {"a/../../escaped.txt", "out"}},
       "Kovra API error: the entry `a/../../escaped.txt` leads out of the staging directory"},
      {{{"setup.exe", "MZ"}, {absolute.generic_string(), "out"}},
       "Kovra API error: the entry `" + absolute.generic_string() + "` has an absolute name"},
      {{{"setup.exe", "MZ"}, {"link", "..", Kind::symbolic_link}, {"link/escaped.txt", "out"}},
       "Kovra API error: the entry `link` is a symbolic link"},
      {{{"up", "../../etc", Kind::symbolic_link}}, "Kovra API error: the entry `up` is a symbolic link"},
  };
  for (const auto& [entries, text] : cases) {
    auto staged = stage(make_zip(entries));
    ASSERT_FALSE(staged.ok()) << text;
    EXPECT_EQ(staged.error().text, text);
  }
  // Only the empty staging directories are left: nothing was written anywhere.
  for (const std::string& path : everything()) {
    EXPECT_EQ(path.find('/'), std::string::npos) << path;
    EXPECT_TRUE(path.starts_with(".tmp")) << path;
    EXPECT_TRUE(fs::is_empty(temp.path() / path)) << path;
  }
  // An escaped write would have landed one level above the temporary folder.
  EXPECT_FALSE(fs::exists(temp.path().parent_path() / "escaped.txt"));
}

// "a/./b/../setup.txt" resolves to "a/setup.txt". "./setup.exe" resolves to a top-level
// "setup.exe", which is then taken as the installer.
TEST_F(Staging, DotSegmentsThatStayInsideAreFollowed) {
  auto staged = stage(make_zip({{"a/./b/../setup.txt", "x"}, {"./setup.exe", "MZ"}}));
  ASSERT_TRUE(staged.ok()) << staged.error().text;
  EXPECT_EQ(staged->path.filename(), "setup.exe");
  EXPECT_EQ(read_file(staged->path.parent_path() / "a" / "setup.txt"), "x");
}

TEST_F(Staging, BrokenArchiveFailsWithTheReadersMessage) {
  auto zip = make_zip({{"setup.exe", "MZ setup program"}});
  // Cutting the last 10 bytes removes the end of the central directory. Only the error prefix is
  // checked, since the rest is the reader's own wording.
  zip.resize(zip.size() - 10);  // the central directory's end is cut off
  auto staged = stage(zip);
  ASSERT_FALSE(staged.ok());
  EXPECT_TRUE(staged.error().text.starts_with("Kovra API error: ")) << staged.error().text;
}

// A device that takes no more bytes, as a full disk: the failure carries the system's text.
TEST_F(Staging, AFailedWriteReportsTheSystemsText) {
  // Needs a device that refuses every write, which not every system has.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // A link is placed where the entry will be written, so the write goes to the device.
  // `extract_zip` is called directly because `stage` would extract into a fresh directory where
  // the link does not exist.
  fs::create_symlink("/dev/full", temp.path() / "setup.exe");
  const Status extracted = extract_zip(make_zip({{"setup.exe", std::string(200000, 'x')}}), temp.path());
  ASSERT_FALSE(extracted.ok());
  EXPECT_EQ(extracted.error_text(), "cannot write " + utf8_of(temp.path() / "setup.exe") +
                                        ": No space left on device (os error 28)");
}

}  // namespace
}  // namespace orvalia
