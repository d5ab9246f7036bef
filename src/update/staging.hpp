#pragma once
// Bringing the installer out of a verified package: a fresh staging directory in the system's
// temporary directory, the package's kind told by its first bytes, and the installer file.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "../platform.hpp"
#include "../result.hpp"

namespace orvalia {

enum class PackageFormat { zip, setup_program, msi, unknown };
enum class InstallerKind { setup_program, msi };

struct InstallerPackage {
  std::filesystem::path path;
  InstallerKind kind = InstallerKind::setup_program;
};

inline constexpr const char* invalid_package_text = "invalid updater binary format";

// Tested in this order: ZIP archive, setup program ("MZ"), MSI (a compound file).
PackageFormat classify_package(std::span<const std::uint8_t> package);

// A new directory ".tmp" + 6 random letters and digits inside `parent`, open to its owner only.
// Never removed.
Result<std::filesystem::path> create_staging_directory(System& system, const std::filesystem::path& parent);

// Writes a bare installer, or extracts a ZIP archive and picks its installer. The package must
// have been verified.
Result<InstallerPackage> stage_installer(System& system, std::span<const std::uint8_t> package);

// A file-system failure as the page receives it: "`<message> (os error <code>)`".
std::string file_system_error_text(const std::error_code& error);

// Paths in the core's UTF-8 and back.
std::string utf8_of(const std::filesystem::path& path);
std::filesystem::path path_of_utf8(std::string_view text);

}  // namespace orvalia
