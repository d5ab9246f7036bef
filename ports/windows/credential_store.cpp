/*
 * Maps the port's credential records to and from the Credential Manager's CREDENTIALW, one system
 * call per operation. Any failure returns the thread's last error as it is. write points the
 * structure at local wide copies, and read copies every field out before freeing the system's
 * record.
 */
#include "credential_store.hpp"

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include "wide_text.hpp"

namespace orvalia::windows_port {

namespace {

// read uses this for every text field, so a null pointer from the system reads as an empty string.
std::u16string text_of(const wchar_t* text) { return text ? units_of(text) : std::u16string(); }

}  // namespace

SystemErrorCode CredentialManagerStore::write(const CredentialRecord& record) {
  // NUL-terminated copies that the system may take as LPWSTR; an empty alias is a lone NUL, never null.
  std::wstring target_name = wide_of(record.target_name);
  std::wstring comment = wide_of(record.comment);
  std::wstring target_alias = wide_of(record.target_alias);
  std::wstring user_name = wide_of(record.user_name);
  // The blob is copied because CREDENTIALW takes a non-const pointer; an empty blob goes in as
  // null with size zero.
  std::vector<std::uint8_t> blob = record.blob;

  CREDENTIALW credential{};
  credential.Flags = record.flags;
  credential.Type = record.type;
  credential.TargetName = target_name.data();
  credential.Comment = comment.data();
  // The 64-bit time is split into FILETIME halves: 0x0000000100000002 gives high 1 and low 2.
  credential.LastWritten.dwLowDateTime = static_cast<DWORD>(record.last_written);
  credential.LastWritten.dwHighDateTime = static_cast<DWORD>(record.last_written >> 32);
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = blob.empty() ? nullptr : blob.data();
  credential.Persist = record.persist;
  credential.AttributeCount = 0;
  credential.Attributes = nullptr;
  credential.TargetAlias = target_alias.data();
  credential.UserName = user_name.data();
  if (!CredWriteW(&credential, 0)) return GetLastError();
  return error_code::success;
}

SystemErrorCode CredentialManagerStore::read(const std::u16string& target_name, std::uint32_t type,
                                             CredentialRecord& out) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(wide_of(target_name).c_str(), type, 0, &credential)) return GetLastError();
  out.flags = credential->Flags;
  out.type = credential->Type;
  out.target_name = text_of(credential->TargetName);
  out.comment = text_of(credential->Comment);
  // This is the reverse of write: the high half is shifted back up and joined with the low half.
  out.last_written = (std::uint64_t{credential->LastWritten.dwHighDateTime} << 32) |
                     credential->LastWritten.dwLowDateTime;
  const std::uint8_t* blob = credential->CredentialBlob;
  // With a null blob both ends are null, so the range is empty.
  out.blob.assign(blob, blob ? blob + credential->CredentialBlobSize : blob);
  out.persist = credential->Persist;
  out.target_alias = text_of(credential->TargetAlias);
  out.user_name = text_of(credential->UserName);
  // The system's record is freed only after every field has been copied out of it.
  CredFree(credential);
  return error_code::success;
}

SystemErrorCode CredentialManagerStore::remove(const std::u16string& target_name, std::uint32_t type) {
  if (!CredDeleteW(wide_of(target_name).c_str(), type, 0)) return GetLastError();
  return error_code::success;
}

}  // namespace orvalia::windows_port
