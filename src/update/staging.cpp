/*
 * Turns a verified package into an installer file on disk. classify_package reads the leading
 * bytes. stage_installer then makes a new randomly named staging directory in the system's
 * temporary directory. It either writes a bare installer there under a fixed name, or extracts the
 * ZIP archive into it and returns the first .exe or .msi entry it finds. File-system failures are
 * turned into the text the page receives, and paths are converted to and from the core's UTF-8.
 */
#include "staging.hpp"

#include <array>
#include <cerrno>
#include <fstream>

#include "zip_extract.hpp"

namespace orvalia {

namespace fs = std::filesystem;

namespace {

// A package shorter than the prefix simply does not match, so an empty package is classed as
// unknown.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

constexpr std::string_view name_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Six characters drawn evenly from the 62: bytes at or above 248 (= 4 × 62) are drawn again.
Result<std::string> random_name_part(System& system) {
  std::string out;
  while (out.size() < 6) {
    std::array<std::uint8_t, 16> bytes{};
    if (Status s = system.fill_random(bytes); !s) return s.error();
    for (std::uint8_t b : bytes) {
      // Byte 200, for example, gives 200 % 62 = 14, the letter 'O', while 250 is skipped; the
      // unused bytes of a round are dropped once six characters are in.
      if (b < 248 && out.size() < 6) out += name_characters[b % name_characters.size()];
    }
  }
  return out;
}

// Creates the file (replacing one of that name) with the bytes.
Status write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // errno is cleared so that a failure that sets no code falls back to EIO below, not to an
  // earlier code.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  // Success needs the open, the write and the close all to leave the stream good, so a failure
  // while closing is reported too.
  if (out) return Status::success();
  const int code = errno ? errno : EIO;
  return Error{file_system_error_text(std::error_code(code, std::generic_category()))};
}

}  // namespace

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path path_of_utf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string file_system_error_text(const std::error_code& error) {
  return "`" + error.message() + " (os error " + std::to_string(error.value()) + ")`";
}

PackageFormat classify_package(std::span<const std::uint8_t> package) {
  // Any of these four prefixes means ZIP, and they are tried before the other two kinds.
  if (starts_with(package, {'P', 'K', 0x03, 0x04}) || starts_with(package, {'P', 'K', 0x05, 0x06}) ||
      starts_with(package, {'P', 'K', 0x07, 0x08}) || starts_with(package, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) {
    return PackageFormat::zip;
  }
  if (starts_with(package, {'M', 'Z'})) return PackageFormat::setup_program;
  if (starts_with(package, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return PackageFormat::msi;
  return PackageFormat::unknown;
}

Result<fs::path> create_staging_directory(System& system, const fs::path& parent) {
  constexpr int attempts = 100;  // a name already taken is drawn again
  for (int i = 0; i < attempts; ++i) {
    auto part = random_name_part(system);
    if (!part) return part.error();
    const fs::path dir = parent / (".tmp" + *part);
    std::error_code ec;
    // create_directory returns false without an error when a directory of that name already
    // exists, which leads to a new draw; any real error ends the attempts at once.
    if (fs::create_directory(dir, ec)) {
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
      return dir;
    }
    if (ec) return Error{file_system_error_text(ec)};
  }
  // All 100 draws hit names that were already taken, so the failure is reported as a file-exists
  // error.
  return Error{file_system_error_text(std::make_error_code(std::errc::file_exists))};
}

Result<InstallerPackage> stage_installer(System& system, std::span<const std::uint8_t> package) {
  const PackageFormat format = classify_package(package);
  if (format == PackageFormat::unknown) return Error{invalid_package_text};
  auto staging = create_staging_directory(system, system.temp_directory());
  if (!staging) return staging.error();

  // A bare installer is written whole under the fixed name ".tmp.msi" or ".tmp.exe" inside the new
  // directory.
  if (format != PackageFormat::zip) {
    const bool msi = format == PackageFormat::msi;
    InstallerPackage installer{*staging / (msi ? ".tmp.msi" : ".tmp.exe"),
                               msi ? InstallerKind::msi : InstallerKind::setup_program};
    if (Status s = write_file(installer.path, package); !s) return s.error();
    return installer;
  }

  if (Status s = extract_zip(package, *staging); !s) return Error{"Kovra API error: " + s.error_text()};
  // The first top-level installer in the order the directory listing yields them.
  std::error_code ec;
  // Only the directory's own entries are listed, not those in subdirectories, and the extension
  // test is case-sensitive, so "SETUP.EXE" is not picked.
  for (fs::directory_iterator it(*staging, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path extension = it->path().extension();
    if (extension.u8string() == u8".exe") return InstallerPackage{it->path(), InstallerKind::setup_program};
    if (extension.u8string() == u8".msi") return InstallerPackage{it->path(), InstallerKind::msi};
  }
  // A listing error ends the search; an archive with no installer is reported as an invalid
  // package.
  if (ec) return Error{file_system_error_text(ec)};
  return Error{invalid_package_text};
}

}  // namespace orvalia
