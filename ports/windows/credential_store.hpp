#pragma once
// The credential store of the Windows port: the user's Credential Manager. Records pass through as
// they are; the codes are GetLastError's.
#include "platform.hpp"

namespace orvalia::windows_port {

class CredentialManagerStore final : public CredentialStore {
 public:
  SystemErrorCode write(const CredentialRecord& record) override;
  SystemErrorCode read(const std::u16string& target_name, std::uint32_t type, CredentialRecord& out) override;
  SystemErrorCode remove(const std::u16string& target_name, std::uint32_t type) override;
};

}  // namespace orvalia::windows_port
