#pragma once
// The credential store of the Linux port: the desktop's Secret Service (through libsecret). An
// entry is one item of the default collection, keyed by its target name and type alone; the
// secret holds the credential blob byte for byte and the other fields are attributes. Locked
// items are never unlocked here (no prompt may block the main thread): a locked store or none
// reachable is the no_such_logon_session code. libsecret reaches the service over the process's
// shared session bus connection only; the store turns that connection's exit-on-close off, so
// losing the bus makes the store unreachable instead of ending the process.
#include "platform.hpp"

namespace orvalia::linux_port {

class SecretServiceStore final : public CredentialStore {
 public:
  SystemErrorCode write(const CredentialRecord& record) override;
  SystemErrorCode read(const std::u16string& target_name, std::uint32_t type, CredentialRecord& out) override;
  SystemErrorCode remove(const std::u16string& target_name, std::uint32_t type) override;
};

}  // namespace orvalia::linux_port
