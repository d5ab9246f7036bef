#pragma once
// The options of a new environment, as the host hands them to the runtime: the runtime reads them
// through the getters, which answer copies the runtime frees.
#include <optional>
#include <string>

#include "com_object.hpp"

namespace orvalia::windows {

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  // The oldest runtime the host works with.
  static constexpr const wchar_t* target_compatible_version = L"86.0.616.0";

  explicit EnvironmentOptions(std::wstring additional_browser_arguments);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  std::optional<std::wstring> m_arguments;
  std::optional<std::wstring> m_language;
  std::optional<std::wstring> m_target_version;
  BOOL m_single_sign_on = FALSE;
};

}  // namespace orvalia::windows
