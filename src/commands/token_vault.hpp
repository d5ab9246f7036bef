#pragma once
// The session token vault: one generic credential in the user's credential store, holding the
// web application's session token as UTF-16. The token is opaque here: never parsed, logged or
// shown. Nothing is kept between calls; every call starts from the fixed identity afresh.
#include <optional>
#include <string>

#include "../platform.hpp"
#include "../result.hpp"

namespace orvalia {

// Who owns a credential: the target name is "{account}.{service}".
struct CredentialIdentity {
  std::string service;
  std::string account;
};

// The comment of a written credential names its writer; nothing reads it back.
struct CredentialWriter {
  std::string name;
  std::string version;
};

class TokenVault {
 public:
  TokenVault(CredentialStore& store, CredentialIdentity identity, CredentialWriter writer);

  // Creates or replaces the entry. A failed save leaves an earlier entry as it was.
  Status save(const std::string& token);
  // The stored token, or nothing when there is no entry.
  Result<std::optional<std::string>> load();
  // Deletes the entry; no entry is no failure.
  Status clear();

 private:
  CredentialStore& m_store;
  CredentialIdentity m_identity;
  CredentialWriter m_writer;
};

// The vault of this application: service "com.orvalia.desktop" (the application identifier),
// account "sanctum_token".
TokenVault make_session_token_vault(CredentialStore& store, const std::string& identifier,
                                    const std::string& version);

}  // namespace orvalia
