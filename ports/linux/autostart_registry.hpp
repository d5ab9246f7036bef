#pragma once
// The user's registry as launch at login sees it, on the Linux port: the Run and StartupApproved
// Run keys live in the XDG autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
// A value named N under either key lives in the desktop entry "N.desktop" there:
//   - the Run value (a string) is the entry's Exec line, the command line's program and arguments
//     quoted by the desktop-entry rules; an entry that the desktop hid (Hidden=true) has none;
//   - the StartupApproved value (binary) is kept in X-Orvalia-Startup-Approved as hexadecimal, and
//     X-GNOME-Autostart-enabled follows the approval rule of its bytes; where the desktop's own
//     switch says otherwise, it wins: the value then reads as Windows keeps an entry switched off
//     (03, three zero bytes, the time) or on (02 and zero bytes);
//   - an entry without an Exec line is Hidden, so it never starts; with neither value it is removed.
// Other keys of an entry are left as they are; an entry is replaced whole, by a rename. Codes are
// errno values, with file_not_found (ENOENT) for a missing value and more_data as in Windows.
#include <filesystem>
#include <optional>

#include "platform.hpp"

namespace orvalia::linux_port {

class AutostartRegistry final : public Registry {
 public:
  // The folder from the environment; nothing when neither XDG_CONFIG_HOME nor HOME is set.
  AutostartRegistry();
  explicit AutostartRegistry(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  SystemErrorCode open_key(const std::u16string& path, RegistryAccess access,
                           std::unique_ptr<RegistryKey>& key) override;

 private:
  std::optional<std::filesystem::path> m_folder;
};

}  // namespace orvalia::linux_port
