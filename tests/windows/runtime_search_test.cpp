// The rules that find the WebView2 runtime, over a system described by a table. Plain C++: these
// run in the native build as well as under Wine.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "runtime_search.hpp"

namespace orvalia::windows {
namespace {

// EdgeUpdate client ids, one per channel as the names say, used as the last part of the
// ClientState key that records a runtime's folder.
constexpr const char* stable = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const char* beta = "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr const char* canary = "{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
// The prefix of the policy keys; the setting name is appended directly, and the value name under
// it is an application id or "*".
constexpr const char* policies = "Software\\Policies\\Microsoft\\Edge\\WebView2\\";

std::string client_state(const std::string& channel) {
  return "Software\\Microsoft\\EdgeUpdate\\ClientState\\" + channel;
}

// RuntimeSources answered from plain maps and a set: any variable, registry value or file not put
// in them reads as absent.
struct FakeSources final : RuntimeSources {
  std::map<std::string, std::string> variables;
  // (root, key, value name, 32-bit view) -> value
  std::map<std::tuple<RegistryRoot, std::string, std::string, bool>, RegistryValue> registry;
  std::set<std::string> files;
  std::string model_id;

  std::optional<std::string> variable(const std::string& name) const override {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<RegistryValue> registry_value(RegistryRoot root, const std::string& key, const std::string& name,
                                              bool view_32) const override {
    // A lookup matches only when all four parts match, so a value stored for one registry view is
    // invisible to a read in the other.
    const auto found = registry.find({root, key, name, view_32});
    return found == registry.end() ? std::nullopt : std::optional(found->second);
  }
  bool file_exists(const std::string& path) const override { return files.contains(path); }
  // A fixed folder, so a relative override folder has a known place to resolve against.
  std::string executable_folder() const override { return "C:\\Apps\\Orvalia"; }
  // The model id is given only when set, then the executable name, then "*". The case with a model
  // id and an executable name both set expects the model id's value to win.
  std::vector<std::string> application_ids() const override {
    std::vector<std::string> ids;
    if (!model_id.empty()) ids.push_back(model_id);
    ids.push_back("orvalia-desktop.exe");
    ids.push_back("*");
    return ids;
  }

  // An installed channel: EdgeUpdate's record and, unless told otherwise, the client library.
  void install(RegistryRoot root, const std::string& channel, const std::string& version_folder,
               bool with_library = true) {
    // EdgeUpdate's record is stored in the 32-bit view (true) under the value name "EBWebView".
    registry[{root, client_state(channel), "EBWebView", true}] = version_folder;
    // Only the x64 library is added, so a search for another architecture finds nothing unless a
    // test adds that file itself.
    if (with_library) files.insert(version_folder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  }
};

// Each runtime folder ends in a four-part version, which the search parses from the folder's last
// part.
const std::string machine_runtime = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
const std::string user_runtime = "C:\\Users\\zo\u00eb\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\121.0.2277.83";

std::string library_of(const std::string& folder) { return folder + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"; }

TEST(RuntimeSearch, NothingInstalledIsTheDocumentedNotFound) {
  const FakeSources nothing;
  const RuntimeSearchResult result = find_runtime(nothing, "x64");
  EXPECT_FALSE(result.runtime);
  // With nothing installed, the error is 0x80070002, whose text below names the missing runtime.
  EXPECT_EQ(result.error, 0x80070002u);
  EXPECT_EQ(environment_error_text(result.error),
            "cannot create the WebView2 environment: no WebView2 runtime is installed (HRESULT 0x80070002)");
  // A code without wording of its own gets the generic "error" between the prefix and the
  // hexadecimal code.
  EXPECT_EQ(environment_error_text(0x8000FFFF), "cannot create the WebView2 environment: error (HRESULT 0x8000FFFF)");
}

TEST(RuntimeSearch, InstalledRuntimesByChannelAndPlace) {
  struct Case {
    const char* name;
    std::function<void(FakeSources&)> arrange;
    // Nothing here means the search must fail with 0x80070002.
    std::optional<std::string> expected;  // the client library found, or nothing
  };
  const std::vector<Case> cases = {
      {"machine-wide stable", [](FakeSources& s) { s.install(RegistryRoot::local_machine, stable, machine_runtime); },
       library_of(machine_runtime)},
      {"the user's own", [](FakeSources& s) { s.install(RegistryRoot::current_user, stable, user_runtime); },
       library_of(user_runtime)},
      {"machine-wide before the user's",
       [](FakeSources& s) {
         // The user's runtime is installed first, but the machine's still wins: the order is the
         // search's, not the order of insertion.
         s.install(RegistryRoot::current_user, stable, user_runtime);
         s.install(RegistryRoot::local_machine, stable, machine_runtime);
       },
       library_of(machine_runtime)},
      {"stable before beta",
       [](FakeSources& s) {
         s.install(RegistryRoot::current_user, beta, user_runtime);
         // Both channels sit under the current user, so only the channel order decides, and stable
         // comes first.
         s.install(RegistryRoot::current_user, stable, machine_runtime);
       },
       library_of(machine_runtime)},
      {"a recorded folder without the library is passed over",
       [](FakeSources& s) {
         // The machine's stable record exists but its library does not; the search passes it over
         // and goes on to the user's canary.
         s.install(RegistryRoot::local_machine, stable, machine_runtime, false);
         s.install(RegistryRoot::current_user, canary, user_runtime);
       },
       library_of(user_runtime)},
      {"a trailing backslash in the record",
       [](FakeSources& s) {
         s.install(RegistryRoot::local_machine, stable, machine_runtime);
         // The record is overwritten with a trailing backslash, yet the library path expected has
         // no doubled separator.
         s.registry[{RegistryRoot::local_machine, client_state(stable), "EBWebView", true}] = machine_runtime + "\\";
       },
       library_of(machine_runtime)},
      {"too old a runtime",
       [](FakeSources& s) { s.install(RegistryRoot::local_machine, stable, "C:\\EdgeWebView\\Application\\86.0.615.99"); },
       std::nullopt},
      {"the oldest accepted",
       [](FakeSources& s) { s.install(RegistryRoot::local_machine, stable, "C:\\EdgeWebView\\Application\\86.0.616.0"); },
       library_of("C:\\EdgeWebView\\Application\\86.0.616.0")},
      {"a folder not named by a version",
       [](FakeSources& s) { s.install(RegistryRoot::local_machine, stable, "C:\\EdgeWebView\\Application\\current"); },
       std::nullopt},
      {"EdgeUpdate's record read in the 64-bit view only",
       [](FakeSources& s) {
         // The record sits only in the 64-bit view (false), while EdgeUpdate's records are looked
         // up in the 32-bit view, so the library is never found.
         s.registry[{RegistryRoot::local_machine, client_state(stable), "EBWebView", false}] = machine_runtime;
         s.files.insert(library_of(machine_runtime));
       },
       std::nullopt},
      {"the channel preference reverses the order",
       [](FakeSources& s) {
         s.install(RegistryRoot::local_machine, stable, machine_runtime);
         s.install(RegistryRoot::local_machine, canary, user_runtime);
         // With "1", the channel order reverses and canary is tried before stable.
         s.variables["WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"] = "1";
       },
       library_of(user_runtime)},
      {"the channel preference as a machine policy number",
       [](FakeSources& s) {
         s.install(RegistryRoot::local_machine, stable, machine_runtime);
         s.install(RegistryRoot::local_machine, canary, user_runtime);
         // The same preference as a number, under the value name "*" of the machine's policy key
         // in the 64-bit view.
         s.registry[{RegistryRoot::local_machine, std::string(policies) + "ReleaseChannelPreference", "*", false}] =
             std::uint32_t{1};
       },
       library_of(user_runtime)},
      {"a preference other than 1 keeps the order",
       [](FakeSources& s) {
         s.install(RegistryRoot::local_machine, stable, machine_runtime);
         s.install(RegistryRoot::local_machine, canary, user_runtime);
         // Only "1" reverses the order; "0" leaves stable first.
         s.variables["WEBVIEW2_RELEASE_CHANNEL_PREFERENCE"] = "0";
       },
       library_of(machine_runtime)},
  };
  for (const Case& c : cases) {
    FakeSources sources;
    c.arrange(sources);
    const RuntimeSearchResult result = find_runtime(sources, "x64");
    if (!c.expected) {
      // gtest streams the message only when the check fails, that is when a runtime was found, so
      // the dereference happens only then.
      EXPECT_FALSE(result.runtime) << c.name << ": " << result.runtime->client_library;
      EXPECT_EQ(result.error, 0x80070002u) << c.name;
      continue;
    }
    ASSERT_TRUE(result.runtime) << c.name;
    EXPECT_EQ(result.runtime->client_library, *c.expected) << c.name;
    EXPECT_EQ(result.runtime->kind, RuntimeKind::installed) << c.name;
  }
}

TEST(RuntimeSearch, ARuntimeFolderFromTheOverrides) {
  struct Case {
    const char* name;
    std::function<void(FakeSources&)> arrange;
    std::optional<std::string> expected;
    // Read only by the cases that expect no runtime; they give the code they expect.
    std::uint32_t error = 0;
  };
  const std::string fixed = "D:\\Runtimes\\WebView2";
  const std::vector<Case> cases = {
      {"the environment variable",
       [&](FakeSources& s) {
         s.variables["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed;
         // An absolute folder is used as given.
         s.files.insert(library_of(fixed));
       },
       library_of(fixed)},
      {"relative to the executable's folder",
       [](FakeSources& s) {
         // A relative folder is joined to the executable's folder.
         s.variables["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "runtime";
         s.files.insert(library_of("C:\\Apps\\Orvalia\\runtime"));
       },
       library_of("C:\\Apps\\Orvalia\\runtime")},
      {"a network path as it is",
       [](FakeSources& s) {
         // A network path is not treated as relative and is kept as it is.
         s.variables["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "\\\\server\\share\\wv2";
         s.files.insert(library_of("\\\\server\\share\\wv2"));
       },
       library_of("\\\\server\\share\\wv2")},
      {"the folder wins over installed runtimes, and its library must be there",
       [&](FakeSources& s) {
         // The override's folder has no library. The installed runtime is not used instead, and
         // the search fails.
         s.variables["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed;
         s.install(RegistryRoot::local_machine, stable, machine_runtime);
       },
       std::nullopt, 0x80070002u},
      {"the Edge browser is refused",
       [](FakeSources& s) {
         // A folder inside the Edge browser's Application folder, here in upper case, is refused
         // with its own error code even though its library exists.
         const std::string edge = "C:\\Program Files (x86)\\Microsoft\\EDGE\\Application\\120.0.2210.91";
         s.variables["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = edge;
         s.files.insert(library_of(edge));
       },
       std::nullopt, 0x80070032u},
      {"the policy by executable name, the machine's first",
       [&](FakeSources& s) {
         const std::string key = std::string(policies) + "BrowserExecutableFolder";
         // The user's policy names the executable, but the machine's "*" wins: the registry root
         // is decided before the application id.
         s.registry[{RegistryRoot::current_user, key, "orvalia-desktop.exe", false}] = "C:\\user";
         s.registry[{RegistryRoot::local_machine, key, "*", false}] = fixed;
         s.files.insert(library_of(fixed));
         s.files.insert(library_of("C:\\user"));
       },
       library_of(fixed)},
      {"the policy by application model id before the executable name",
       [&](FakeSources& s) {
         const std::string key = std::string(policies) + "BrowserExecutableFolder";
         // Both values sit under the machine's key, so only the order of the application ids
         // decides, and the model id wins.
         s.model_id = "com.orvalia.desktop";
         s.registry[{RegistryRoot::local_machine, key, "orvalia-desktop.exe", false}] = "C:\\by-name";
         s.registry[{RegistryRoot::local_machine, key, "com.orvalia.desktop", false}] = fixed;
         s.files.insert(library_of(fixed));
         s.files.insert(library_of("C:\\by-name"));
       },
       library_of(fixed)},
      {"the environment variable before the policy",
       [&](FakeSources& s) {
         // The environment variable is read before the policy, so the policy's folder, though its
         // library exists, goes unused.
         s.variables["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = fixed;
         s.registry[{RegistryRoot::local_machine, std::string(policies) + "BrowserExecutableFolder", "*", false}] =
             "C:\\policy";
         s.files.insert(library_of(fixed));
         s.files.insert(library_of("C:\\policy"));
       },
       library_of(fixed)},
  };
  for (const Case& c : cases) {
    FakeSources sources;
    c.arrange(sources);
    const RuntimeSearchResult result = find_runtime(sources, "x64");
    if (!c.expected) {
      EXPECT_FALSE(result.runtime) << c.name;
      EXPECT_EQ(result.error, c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(result.runtime) << c.name;
    EXPECT_EQ(result.runtime->client_library, *c.expected) << c.name;
    EXPECT_EQ(result.runtime->kind, RuntimeKind::fixed_folder) << c.name;
  }
}

TEST(RuntimeSearch, TheProfileFolderOverrideAndTheArchitecture) {
  FakeSources sources;
  sources.install(RegistryRoot::local_machine, stable, machine_runtime);
  // An arm64 library is added next to the x64 one, so the architecture argument alone picks the
  // EBWebView sub-folder.
  sources.files.insert(machine_runtime + "\\EBWebView\\arm64\\EmbeddedBrowserWebView.dll");
  EXPECT_FALSE(find_runtime(sources, "x64").runtime->user_data_folder);
  EXPECT_EQ(find_runtime(sources, "arm64").runtime->client_library,
            machine_runtime + "\\EBWebView\\arm64\\EmbeddedBrowserWebView.dll");
  // No x86 library was added, so the otherwise valid install yields no runtime.
  EXPECT_FALSE(find_runtime(sources, "x86").runtime);

  // The profile folder comes from the user's UserDataFolder policy under "*", and the environment
  // variable set next takes precedence over it.
  sources.registry[{RegistryRoot::current_user, std::string(policies) + "UserDataFolder", "*", false}] = "E:\\policy";
  EXPECT_EQ(find_runtime(sources, "x64").runtime->user_data_folder, "E:\\policy");
  sources.variables["WEBVIEW2_USER_DATA_FOLDER"] = "E:\\variable";
  EXPECT_EQ(find_runtime(sources, "x64").runtime->user_data_folder, "E:\\variable");
}

TEST(RuntimeSearch, VersionsHaveFourNumericParts) {
  EXPECT_EQ(parse_runtime_version("120.0.2210.91"), (std::vector<std::uint32_t>{120, 0, 2210, 91}));
  // A version needs exactly four dot-separated parts of decimal digits. Empty parts, letters,
  // trailing words, a sign and the ten-digit first part shown here are all refused.
  for (const char* bad : {"", "120", "120.0.2210", "120.0.2210.91.1", "120..2210.91", "120.0.2210.9a", "a.b.c.d",
                          "120.0.2210.91 beta", "-1.0.0.0", "1234567890.0.0.0"}) {
    EXPECT_FALSE(parse_runtime_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace orvalia::windows
