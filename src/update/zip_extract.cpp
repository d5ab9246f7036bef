/*
 * Extracts a ZIP held in memory into a directory in two passes. Every entry is planned and checked
 * first, and nothing is written until all of them pass. plan_entry refuses names that are not
 * UTF-8, Unix symbolic links, absolute names and names that climb above the directory. extract_zip
 * then creates directories and writes files through write_entry, in archive order. Failures come
 * back as Error with libzip's text or the system's message and code.
 */
#include "zip_extract.hpp"

#include <utf8.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "staging.hpp"

namespace orvalia {

namespace fs = std::filesystem;

namespace {

// The Unix file type bits that a ZIP made on Unix keeps in the high half of the external
// attributes.
constexpr std::uint32_t unix_type_mask = 0170000;
// Compared after masking with the type bits, so the permission bits never affect the test.
constexpr std::uint32_t unix_symbolic_link = 0120000;

// Discarding rather than closing suits an archive opened read-only: nothing is to be written back.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::string zip_message(zip_error_t* error) { return zip_error_strerror(error); }

struct PlannedEntry {
  zip_uint64_t index = 0;
  fs::path relative;
  bool directory = false;
};

// The entry's place below the directory, or why it has none.
Result<PlannedEntry> plan_entry(zip_t* archive, zip_uint64_t index) {
  // With ZIP_FL_ENC_GUESS libzip guesses the name's encoding and returns UTF-8 where it can;
  // whatever still is not valid UTF-8 is refused just below.
  const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
  if (!raw) return Error{zip_message(zip_get_error(archive))};
  const std::string name(raw);
  if (!utf8::is_valid(name.begin(), name.end())) return Error{"an entry's name is not valid UTF-8"};

  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // Attributes count only for entries made on Unix; if they cannot be read, the entry is not taken
  // for a link.
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX &&
      ((attributes >> 16) & unix_type_mask) == unix_symbolic_link) {
    return Error{"the entry `" + name + "` is a symbolic link"};
  }

  const fs::path path = path_of_utf8(name);
  // An empty name, a name with a root name such as a drive, or one starting with a separator
  // counts as absolute.
  if (name.empty() || path.has_root_name() || path.has_root_directory()) {
    return Error{"the entry `" + name + "` has an absolute name"};
  }
  // depth counts the levels below the directory as parts are walked, and a ".." that takes it
  // under zero leaves it. For "a/../../b" depth goes 1, 0, -1, so the entry is refused; "a/./../b"
  // never drops below zero.
  int depth = 0;
  for (const fs::path& part : path) {
    if (part == "..") {
      if (--depth < 0) return Error{"the entry `" + name + "` leads out of the staging directory"};
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  // A trailing "/" in the stored name marks a directory entry. Normalising drops "." parts and the
  // ".." parts already resolved.
  return PlannedEntry{index, path.lexically_normal(), name.back() == '/'};
}

std::string system_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// What the file stream met, with the system's text (a full disk, a lost device).
Error stream_failure(std::string_view action, const fs::path& target) {
  // errno is cleared before each stream step, so zero here means the stream failed without a
  // system error, and EIO is reported instead.
  const int code = errno ? errno : EIO;
  return Error{std::string(action) + " " + utf8_of(target) + ": " +
               system_text(std::error_code(code, std::generic_category()))};
}

Status write_entry(zip_t* archive, const PlannedEntry& entry, const fs::path& target) {
  Entry file(zip_fopen_index(archive, entry.index, 0));
  if (!file) return Error{zip_message(zip_get_error(archive))};
  // Cleared so that a failure reports only what this open set.
  errno = 0;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return stream_failure("cannot create", target);
  // Entries are copied in 64 KiB pieces, so an entry's size does not decide how much memory is
  // used.
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    // A negative count is libzip's read failure; zero ends the entry.
    if (n < 0) return Error{zip_message(zip_file_get_error(file.get()))};
    if (n == 0) break;
    errno = 0;
    out.write(buffer.data(), static_cast<std::streamsize>(n));
    if (!out) return stream_failure("cannot write", target);
  }
  errno = 0;
  // Closing flushes the last buffered bytes, so a full disk may first show up here.
  out.close();
  if (!out) return stream_failure("cannot write", target);
  return Status::success();
}

}  // namespace

Status extract_zip(std::span<const std::uint8_t> bytes, const fs::path& directory) {
  zip_error_t error;
  zip_error_init(&error);
  // The source reads the package where it lies; nothing is copied.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    const std::string message = zip_message(&error);
    zip_error_fini(&error);
    return Error{message};
  }
  // ZIP_CHECKCONS has libzip check the archive's consistency while opening. A failed open does not
  // take over the source, so it is freed here; an opened archive owns it.
  Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_source_free(source);
    const std::string message = zip_message(&error);
    zip_error_fini(&error);
    return Error{message};
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<PlannedEntry> plan;
  // Every entry is planned before any is written, so one refused entry leaves the directory
  // untouched.
  for (zip_int64_t i = 0; i < count; ++i) {
    auto entry = plan_entry(archive.get(), static_cast<zip_uint64_t>(i));
    if (!entry) return entry.error();
    plan.push_back(std::move(entry).value());
  }

  for (const PlannedEntry& entry : plan) {
    const fs::path target = directory / entry.relative;
    std::error_code ec;
    // A file entry creates only its parent, which covers archives that hold no entries for their
    // directories.
    fs::create_directories(entry.directory ? target : target.parent_path(), ec);
    if (ec) return Error{system_text(ec)};
    if (entry.directory) continue;
    // The first failure stops extraction; files already written stay in place.
    if (Status s = write_entry(archive.get(), entry, target); !s) return s;
  }
  return Status::success();
}

}  // namespace orvalia
