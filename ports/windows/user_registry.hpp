#pragma once
// The registry of the current user (HKEY_CURRENT_USER), as launch at login uses it. Codes are the
// registry functions' own.
#include "platform.hpp"

namespace orvalia::windows_port {

class UserRegistry final : public Registry {
 public:
  SystemErrorCode open_key(const std::u16string& path, RegistryAccess access,
                           std::unique_ptr<RegistryKey>& key) override;
};

}  // namespace orvalia::windows_port
