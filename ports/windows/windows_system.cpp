/*
 * Implements the core's system services with Win32 calls: random bytes, the local application-data
 * folder, process exit, the executable's path, system error texts, the temporary folder,
 * environment variables and the command line. The helpers in the anonymous namespace do the buffer
 * work. fill_in_chunks splits a large random request into pieces of at most ULONG bytes.
 * module_file_name and final_path grow their buffers until the system's answer fits. Wide text
 * from the system becomes UTF-8 through wide_text.hpp, with replacement characters wherever the
 * text may not convert.
 */
#include "windows_system.hpp"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <knownfolders.h>
#include <ntsecapi.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <limits>

#include "wide_text.hpp"

namespace orvalia::windows_port {

namespace {

// Fills a buffer through a call that takes at most a ULONG's worth of bytes at a time.
template <class Fill>
bool fill_in_chunks(std::span<std::uint8_t> out, Fill fill) {
  constexpr std::size_t chunk = std::numeric_limits<ULONG>::max();
  // A request of zero bytes makes no call and succeeds; the first failed chunk ends the loop and
  // the whole fill reports failure.
  for (std::size_t done = 0; done < out.size();) {
    const auto length = static_cast<ULONG>(std::min(chunk, out.size() - done));
    if (!fill(out.data() + done, length)) return false;
    done += length;
  }
  return true;
}

// The module path as the loader reports it; the buffer grows while the answer is truncated.
SystemErrorCode module_file_name(std::wstring& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // Cleared first, so that the insufficient-buffer test below sees only an error set by this
    // call.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return GetLastError();
    // A count equal to the buffer size means the path was cut, so the buffer doubles: 260, then
    // 520, then 1040 characters, until the answer is shorter and no insufficient-buffer error was
    // set.
    if (n < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(n);
      path = std::move(buffer);
      return error_code::success;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The path of the file itself with every link and short name resolved, without the "\\?\" form
// the system answers in (kept for paths that need it: beyond MAX_PATH).
SystemErrorCode final_path(const std::wstring& path, std::wstring& out) {
  // The file is opened with no access rights and full sharing, only to obtain a handle;
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened as well.
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD n = 0;
  for (;;) {
    n = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A return smaller than the buffer is the path length without terminator, or 0 on failure;
    // otherwise the call repeats with the size it asked for.
    if (n < buffer.size()) break;
    buffer.resize(n);  // the size needed, terminator included
  }
  const DWORD error = n == 0 ? GetLastError() : ERROR_SUCCESS;
  CloseHandle(file);
  if (error != ERROR_SUCCESS) return error;
  buffer.resize(n);
  // Example: \\?\UNC\server\share\app.exe drops its 8-character prefix and becomes
  // \\server\share\app.exe, and \\?\C:\app.exe becomes C:\app.exe.
  if (buffer.size() < MAX_PATH) {
    if (buffer.starts_with(LR"(\\?\UNC\)")) {
      buffer = LR"(\\)" + buffer.substr(8);
    } else if (buffer.starts_with(LR"(\\?\)")) {
      buffer.erase(0, 4);
    }
  }
  out = std::move(buffer);
  return error_code::success;
}

}  // namespace

Status WindowsSystem::fill_random(std::span<std::uint8_t> out) {
  const bool filled = fill_in_chunks(out, [](std::uint8_t* data, ULONG length) {
    // Each chunk uses BCryptGenRandom with the system-preferred generator, and RtlGenRandom is
    // tried for that same chunk only when it fails.
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, data, length, BCRYPT_USE_SYSTEM_PREFERRED_RNG)) ||
           RtlGenRandom(data, length);
  });
  if (!filled) return Error{"the system's random source failed"};
  return Status::success();
}

std::optional<std::filesystem::path> WindowsSystem::local_app_data() const {
  PWSTR folder = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::filesystem::path> path;
  // On failure the result stays empty; the folder text is freed either way, and CoTaskMemFree
  // accepts null.
  if (SUCCEEDED(hr) && folder) path = std::filesystem::path(folder);
  CoTaskMemFree(folder);
  return path;
}

void WindowsSystem::exit_process(int status) { ExitProcess(static_cast<UINT>(status)); }

SystemErrorCode WindowsSystem::executable_path(ExecutablePathForm form, std::optional<std::string>& path) const {
  std::wstring module;
  if (SystemErrorCode code = module_file_name(module); code != error_code::success) return code;
  if (form == ExecutablePathForm::canonical) {
    // The module path is both input and output here; final_path assigns it only on success.
    if (SystemErrorCode code = final_path(module, module); code != error_code::success) return code;
  }
  path = from_wide(module);
  return error_code::success;
}

std::string WindowsSystem::error_message(SystemErrorCode code) const {
  PWSTR buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<PWSTR>(&buffer), 0, nullptr);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, which LocalFree releases;
  // when no text exists, the buffer is null and the count 0, so the message is empty.
  std::wstring message(buffer ? buffer : L"", n);
  LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  // System texts end in CR LF, stripped above; a code with no system text gives Unknown error.
  if (message.empty()) return "Unknown error";
  return from_wide_replacing(message);
}

std::filesystem::path WindowsSystem::temp_directory() const {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // A buffer that is too small makes the call return the size needed, so one retry with that size
  // follows; if that also falls short, the path becomes empty.
  if (n > buffer.size()) {
    buffer.resize(n);
    n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  buffer.resize(n <= buffer.size() ? n : 0);
  // The system ends the folder with a separator; the core joins names to it.
  if (buffer.size() > 3 && buffer.back() == L'\\') buffer.pop_back();
  return std::filesystem::path(buffer);
}

std::optional<std::string> WindowsSystem::environment_variable(const std::string& name) const {
  const std::optional<std::wstring> wide_name = to_wide(name);
  if (!wide_name) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    // Cleared so that a variable set to an empty value, which also returns 0, is told apart from a
    // missing one; the former yields an empty string.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (n < value.size()) {
      value.resize(n);
      return from_wide(value);
    }
    value.resize(n);  // the size needed, terminator included
  }
}

std::vector<std::string> WindowsSystem::command_line_arguments() const {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // The first word is the program itself and is skipped; a failed split leaves words null and
  // gives no arguments.
  for (int i = 1; words && i < count; ++i) arguments.push_back(from_wide_replacing(words[i]));
  LocalFree(words);
  return arguments;
}

}  // namespace orvalia::windows_port
