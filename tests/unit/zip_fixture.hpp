/*
 * Builds a ZIP archive in memory and returns its bytes. make_zip opens an archive on an empty
 * growable buffer source and adds each ZipEntry. It then closes the archive, which writes the
 * finished archive into that buffer, and reopens the same source to copy the bytes out. The source
 * must stay alive across zip_close for that final read.
 */
#pragma once
// ZIP archives made in memory with libzip, entries in the order given: files, directories, and
// entries that claim to be symbolic links.
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvalia::testing {

struct ZipEntry {
  enum class Kind { file, directory, symbolic_link };
  std::string name;
  std::string content;  // a link's content is its target
  Kind kind = Kind::file;
};

inline std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  // zip_close frees the archive along with its source; this extra reference keeps buffer alive for
  // the read that follows the close.
  zip_source_keep(buffer);
  for (const ZipEntry& entry : entries) {
    if (entry.kind == ZipEntry::Kind::directory) {
      zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // The buffer is not copied or owned here, so entry.content must outlive zip_close, which holds
    // because entries is borrowed for the whole call.
    zip_source_t* data = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry instead of failing the add.
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (entry.kind == ZipEntry::Kind::symbolic_link) {
      // The upper 16 bits carry a Unix mode: the symbolic-link file type with permissions 0777.
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(0120777) << 16);
    }
  }
  zip_close(archive);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  // Seeking to the end and telling gives the archive's length, which sizes the vector before
  // rewinding to read it all.
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

}  // namespace orvalia::testing
