/*
 * Implements the option object that the runtime reads. The constructor sets the extra browser
 * arguments and the target version. Each getter hands the runtime its own CoTaskMemAlloc copy of
 * the stored text, and each putter replaces that text. The texts are optional, so one never set,
 * or set to null, reads back as a null pointer rather than an empty string.
 */
#include "environment_options.hpp"

#include <cstring>

namespace orvalia::windows {

namespace {

// A copy in memory the receiver frees with CoTaskMemFree; null for a text never given.
HRESULT copy_out(const std::optional<std::wstring>& text, LPWSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!text) return S_OK;
  const std::size_t bytes = (text->size() + 1) * sizeof(wchar_t);
  *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  // The out pointer was already set to null, so after a failed allocation the caller has nothing
  // to free.
  if (!*value) return E_OUTOFMEMORY;
  std::memcpy(*value, text->c_str(), bytes);
  return S_OK;
}

std::optional<std::wstring> copy_in(LPCWSTR value) {
  if (!value) return std::nullopt;
  return std::wstring(value);
}

}  // namespace

EnvironmentOptions::EnvironmentOptions(std::wstring additional_browser_arguments)
    : m_arguments(std::move(additional_browser_arguments)), m_target_version(target_compatible_version) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) { return copy_out(m_arguments, value); }
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  m_arguments = copy_in(value);
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return copy_out(m_language, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  m_language = copy_in(value);
  return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return copy_out(m_target_version, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  m_target_version = copy_in(value);
  return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (!allow) return E_POINTER;
  *allow = m_single_sign_on;
  return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  m_single_sign_on = allow;
  return S_OK;
}

}  // namespace orvalia::windows
