#pragma once
// Launch at login through the user's registry: a command line under the Run key and an approval
// value under the StartupApproved Run key, both named "OrvaliaDesktop". Nothing is cached; every
// call builds the launch settings and reads or writes the registry afresh.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "../platform.hpp"
#include "../result.hpp"

namespace orvalia {

inline const std::u16string run_key_path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const std::u16string startup_approved_key_path =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

class LaunchAtLogin {
 public:
  LaunchAtLogin(const System& system, Registry& registry);

  // On: writes the command line, then approves it where the approval key exists. Off: deletes the
  // command line, leaving the approval as it is.
  Status set(bool enabled);
  // True exactly when the command line is present and the approval value approves.
  Result<bool> status();

 private:
  const System& m_system;
  Registry& m_registry;
};

// The StartupApproved data that approves an entry: 02 and eleven zero bytes.
inline constexpr std::array<std::uint8_t, 12> startup_approval_approving_data = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The approval rule of a StartupApproved value's data (nothing: the key or value was not there or
// could not be read): data shorter than 8 bytes approves; longer data approves exactly when its
// last 8 bytes are zero.
bool startup_approval_approves(const std::optional<std::span<const std::uint8_t>>& data);

}  // namespace orvalia
