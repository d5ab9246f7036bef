// The WebView2 host against this system: Wine has no WebView2 runtime, so these check that the
// search reads the real environment and registry, and that every way of not finding a usable
// runtime ends as a failure text, never a crash or a wait.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "runtime_search.hpp"
#include "utf16.hpp"
#include "webview_host.hpp"
#include "webview_test_support.hpp"
#include "windows_runtime_sources.hpp"
#include "windows_test_support.hpp"

namespace orvalia::windows {
namespace {

using windows_port::testing::ScratchFolder;
using windows_port::testing::utf8_of;

// Registry path that PlantedInstallation creates and deletes under HKEY_CURRENT_USER. Both calls
// use the 32-bit view, so the key that is written is the same key that is removed.
const std::wstring stable_state = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Sets an environment variable of this process for a scope.
class ScopedVariable {
 public:
  // Only the pointer to the name is stored, so the name must outlive the object. The tests pass
  // string literals.
  ScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  // Passing nullptr removes the variable from this process's environment at the end of the scope.
  ~ScopedVariable() { SetEnvironmentVariableW(m_name, nullptr); }

 private:
  const wchar_t* m_name;
};

// EdgeUpdate's record of an installed stable runtime in the user's registry, as the runtime's
// installer writes it (32-bit view), removed at the end of the scope.
class PlantedInstallation {
 public:
  explicit PlantedInstallation(const std::filesystem::path& version_folder) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, stable_state.c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring folder = version_folder.wstring();
    // The byte count includes the terminating null. A folder of 40 characters is written as (40 +
    // 1) * 2 = 82 bytes.
    EXPECT_EQ(RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Deletes the key in the same 32-bit view it was created in, and the EBWebView value goes with
  // it.
  ~PlantedInstallation() { RegDeleteKeyExW(HKEY_CURRENT_USER, stable_state.c_str(), KEY_WOW64_32KEY, 0); }
};

// A runtime folder's client library: a file that is no program, or a copy of a system library
// that has no environment entry point.
enum class FakeLibrary { not_a_program, without_entry_point };

// Creates EBWebView\x64\EmbeddedBrowserWebView.dll under the folder and returns its path. This is
// the path the tests expect the search to report for the x64 architecture.
std::filesystem::path plant_library(const std::filesystem::path& folder, FakeLibrary kind) {
  const std::filesystem::path library = folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
  std::filesystem::create_directories(library.parent_path());
  if (kind == FakeLibrary::not_a_program) {
    // A short text file that exists on disk but cannot be loaded as a library.
    std::ofstream(library) << "not a library";
  } else {
    wchar_t system_folder[MAX_PATH];
    GetSystemDirectoryW(system_folder, MAX_PATH);
    // A real system library that loads but has no environment entry point. copy_file throws if the
    // target already exists, so each call needs a fresh folder.
    std::filesystem::copy_file(std::filesystem::path(system_folder) / L"version.dll", library);
  }
  return library;
}

// When there is no display, the parent may be a message-only window.
Result<std::unique_ptr<WebViewHost>> create_host(HWND parent, const std::filesystem::path& profile) {
  return WebViewHost::create(parent, testing::main_window_options(profile), {});
}

TEST(WebViewRuntime, AFreshSystemHasNoRuntime) {
  // Reads the process's real environment and registry, so it relies on no other test leaving a
  // planted installation or variable behind.
  const RuntimeSearchResult result = find_runtime(WindowsRuntimeSources(), process_architecture());
  EXPECT_FALSE(result.runtime);
  EXPECT_EQ(environment_error_text(result.error),
            "cannot create the WebView2 environment: no WebView2 runtime is installed (HRESULT 0x80070002)");
}

TEST(WebViewRuntime, ThisProgramsNamesForPolicies) {
  const std::vector<std::string> ids = WindowsRuntimeSources().application_ids();
  ASSERT_GE(ids.size(), 2u);
  // The second-to-last id must be this test program's file name, and the last must be the
  // wildcard.
  EXPECT_EQ(ids[ids.size() - 2], "orvalia_windows_webview_tests.exe");
  EXPECT_EQ(ids.back(), "*");
  // The folder comes without a trailing separator, so appending a file name gives exactly one
  // backslash.
  EXPECT_FALSE(WindowsRuntimeSources().executable_folder().ends_with("\\"));
}

TEST(WebViewRuntime, APlantedInstallationIsFoundThroughTheRegistry) {
  ScratchFolder scratch;
  // The library is a text file, yet the search reports it, so finding a runtime does not load it.
  // Loading is exercised through WebViewHost below.
  const std::filesystem::path current = scratch.path() / L"Application" / L"120.0.2210.91";
  const std::filesystem::path library = plant_library(current, FakeLibrary::not_a_program);
  {
    PlantedInstallation installation(current);
    const RuntimeSearchResult result = find_runtime(WindowsRuntimeSources(), "x64");
    ASSERT_TRUE(result.runtime);
    EXPECT_EQ(result.runtime->kind, RuntimeKind::installed);
    EXPECT_EQ(result.runtime->client_library, utf8_of(library));
  }
  {
    const std::filesystem::path old = scratch.path() / L"Application" / L"85.0.564.68";
    plant_library(old, FakeLibrary::not_a_program);
    PlantedInstallation installation(old);
    EXPECT_FALSE(find_runtime(WindowsRuntimeSources(), "x64").runtime);
  }
  // Both PlantedInstallation scopes have ended and deleted the key, so the search finds nothing
  // again.
  EXPECT_FALSE(find_runtime(WindowsRuntimeSources(), "x64").runtime);
}

TEST(WebViewRuntime, APlantedFolderIsFoundThroughTheEnvironment) {
  ScratchFolder scratch;
  const std::filesystem::path library = plant_library(scratch.path(), FakeLibrary::not_a_program);
  // Here the folder itself holds EBWebView\x64, with no version folder in between.
  ScopedVariable folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", scratch.path().wstring());
  // A non-ASCII profile name checks that the user data folder comes back unchanged as UTF-8.
  ScopedVariable profile(L"WEBVIEW2_USER_DATA_FOLDER", (scratch.path() / L"pr\u00f3file").wstring());
  const RuntimeSearchResult result = find_runtime(WindowsRuntimeSources(), "x64");
  ASSERT_TRUE(result.runtime);
  EXPECT_EQ(result.runtime->kind, RuntimeKind::fixed_folder);
  EXPECT_EQ(result.runtime->client_library, utf8_of(library));
  EXPECT_EQ(result.runtime->user_data_folder, utf8_of(scratch.path() / L"pr\u00f3file"));
}

TEST(WebViewHost, CreationWithoutARuntimeFailsWithTheText) {
  ScratchFolder scratch;
  testing::ParentWindow window;
  ASSERT_TRUE(window.handle());
  // Expects the same text as find_runtime's error in the first test, so creation passes the
  // search's failure through.
  const auto host = create_host(window.handle(), scratch.path() / L"profile");
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().text,
            "cannot create the WebView2 environment: no WebView2 runtime is installed (HRESULT 0x80070002)");
}

TEST(WebViewHost, CreationWithAFolderThatHoldsNoRuntimeFailsWithTheText) {
  struct Case {
    FakeLibrary library;
    std::string expected_start;
  };
  // Each case gets its own scratch folder, variable and window. All are torn down at the end of
  // the iteration, before the next case plants its library.
  for (const Case& c : {Case{FakeLibrary::not_a_program, "cannot load the WebView2 runtime "},
                        Case{FakeLibrary::without_entry_point, "the WebView2 runtime "}}) {
    ScratchFolder scratch;
    const std::filesystem::path library = plant_library(scratch.path(), c.library);
    ScopedVariable folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", scratch.path().wstring());
    testing::ParentWindow window;
    const auto host = create_host(window.handle(), scratch.path() / L"profile");
    ASSERT_FALSE(host);
    const std::string& text = host.error().text;
    // Both texts start with the library's UTF-8 path. A failed load then carries an os error code,
    // while a loaded library without the entry point ends with a fixed phrase.
    EXPECT_TRUE(text.starts_with(c.expected_start + utf8_of(library))) << text;
    if (c.library == FakeLibrary::without_entry_point) {
      EXPECT_TRUE(text.ends_with(" cannot create environments")) << text;
    } else {
      EXPECT_NE(text.find("(os error "), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace orvalia::windows
