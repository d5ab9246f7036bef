/*
 * Stores, reads and deletes one generic credential whose target, comment and user name are derived
 * afresh from the vault's identity and writer on every call. Each operation first checks those
 * derived fields against the store's limits, so an over-long identifier fails before the store is
 * touched. The token travels as UTF-16LE bytes without a terminator, and store error codes become
 * readable messages, with a missing entry treated as empty or as success where that fits.
 */
#include "token_vault.hpp"

#include "../utf16.hpp"

namespace orvalia {

namespace {

constexpr std::uint32_t generic_credential = 1;  // CRED_TYPE_GENERIC
constexpr std::uint32_t persist_enterprise = 3;  // CRED_PERSIST_ENTERPRISE

// Each text limit applies to the UTF-8 byte length of the field, not to UTF-16 units;
// password_limit alone is measured on the encoded blob.
constexpr std::size_t user_limit = 513;
constexpr std::size_t target_limit = 32767;
constexpr std::size_t target_alias_limit = 256;
constexpr std::size_t comment_limit = 256;
constexpr std::size_t password_limit = 2560;  // bytes of UTF-16, 1280 code units

const std::string bad_encoding_text = "Password cannot be UTF-8 encoded";

Error too_long(const char* attribute, std::size_t limit) {
  return Error{"Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
               std::to_string(limit) + " chars"};
}

// Names the codes given a name here; any other is reported by number, so code 5 becomes "Windows
// error code 5".
std::string code_text(SystemErrorCode code) {
  switch (code) {
    case 87: return "Windows ERROR_INVALID_PARAMETER";
    case 1004: return "Windows ERROR_INVALID_FLAGS";
    case error_code::not_found: return "Windows ERROR_NOT_FOUND";
    case error_code::no_such_logon_session: return "Windows ERROR_NO_SUCH_LOGON_SESSION";
    case 2202: return "Windows ERROR_BAD_USERNAME";
    default: return "Windows error code " + std::to_string(code);
  }
}

// load and clear handle a missing entry themselves, so the not-found text reaches a caller only
// from a failing save.
Error classified_failure(SystemErrorCode code) {
  if (code == error_code::not_found) return Error{"No matching entry found in secure storage"};
  if (code == error_code::no_such_logon_session) {
    return Error{"Couldn't access platform secure storage: " + code_text(code)};
  }
  return Error{"Platform secure storage failure: " + code_text(code)};
}

// The text fields of one entry, checked against the store's limits in their order. Lengths are
// counted in UTF-8 bytes.
struct EntryFields {
  std::string target_name;
  std::string target_alias;  // always empty
  std::string comment;
  std::string user_name;

  // Checks run in a fixed order and stop at the first failure, so a too long user name is reported
  // even when the target is also empty.
  Status check_limits() const {
    if (user_name.size() > user_limit) return too_long("user", user_limit);
    if (target_name.empty()) return Error{"Attribute target is invalid: cannot be empty"};
    if (target_name.size() > target_limit) return too_long("target", target_limit);
    if (target_alias.size() > target_alias_limit) return too_long("target alias", target_alias_limit);
    if (comment.size() > comment_limit) return too_long("comment", comment_limit);
    return Status::success();
  }
};

EntryFields entry_fields(const CredentialIdentity& identity, const CredentialWriter& writer) {
  // For the session vault the target is "sanctum_token.com.orvalia.desktop": account first, then
  // service.
  return EntryFields{
      identity.account + "." + identity.service,
      "",
      writer.name + " v" + writer.version + " for service '" + identity.service + "', user '" +
          identity.account + "'",
      identity.account,
  };
}

// The fixed fields are this program's own UTF-8 texts and the token a JSON string, so both
// always convert; the fallback only keeps the routine total.
std::u16string utf16_of(const std::string& text) { return utf8_to_utf16(text).value_or(u""); }

}  // namespace

TokenVault::TokenVault(CredentialStore& store, CredentialIdentity identity, CredentialWriter writer)
    : m_store(store), m_identity(std::move(identity)), m_writer(std::move(writer)) {}

Status TokenVault::save(const std::string& token) {
  const EntryFields fields = entry_fields(m_identity, m_writer);
  // All validation happens before the write, so a rejected token never replaces the stored one.
  if (Status s = fields.check_limits(); !s) return s;
  const std::optional<std::u16string> token_units = utf8_to_utf16(token);
  if (!token_units) return Error{bad_encoding_text};
  std::vector<std::uint8_t> blob = utf16le_bytes(*token_units, Terminator::none);
  // Example: 1281 ASCII characters become 2562 bytes and are refused; 1280 become exactly 2560 and
  // pass.
  if (blob.size() > password_limit) return too_long("password", password_limit);

  CredentialRecord record;
  record.flags = 0;
  record.type = generic_credential;
  record.target_name = utf16_of(fields.target_name);
  record.comment = utf16_of(fields.comment);
  record.last_written = 0;
  record.blob = std::move(blob);
  record.persist = persist_enterprise;
  record.target_alias = utf16_of(fields.target_alias);
  record.user_name = utf16_of(fields.user_name);
  const SystemErrorCode code = m_store.write(record);
  if (code != error_code::success) return classified_failure(code);
  return Status::success();
}

Result<std::optional<std::string>> TokenVault::load() {
  const EntryFields fields = entry_fields(m_identity, m_writer);
  if (Status s = fields.check_limits(); !s) return s.error();
  CredentialRecord record;
  const SystemErrorCode code = m_store.read(utf16_of(fields.target_name), generic_credential, record);
  // A missing entry is not an error: the result holds an empty optional.
  if (code == error_code::not_found) return std::optional<std::string>{};
  if (code != error_code::success) return classified_failure(code);

  // Both conversions must succeed; a blob that does not decode as UTF-16LE or does not convert to
  // UTF-8 yields the same encoding error.
  const std::optional<std::u16string> units = utf16_from_le_bytes(record.blob);
  if (!units) return Error{bad_encoding_text};
  std::optional<std::string> token = utf16_to_utf8(*units);
  if (!token) return Error{bad_encoding_text};
  return token;
}

Status TokenVault::clear() {
  const EntryFields fields = entry_fields(m_identity, m_writer);
  if (Status s = fields.check_limits(); !s) return s;
  const SystemErrorCode code = m_store.remove(utf16_of(fields.target_name), generic_credential);
  // Removing an absent entry counts as success, so clear can be repeated.
  if (code != error_code::success && code != error_code::not_found) return classified_failure(code);
  return Status::success();
}

// The identifier becomes the service and "sanctum_token" the account, with the writer name fixed
// and the build version placed in the comment.
TokenVault make_session_token_vault(CredentialStore& store, const std::string& identifier,
                                    const std::string& version) {
  return TokenVault(store, CredentialIdentity{identifier, "sanctum_token"},
                    CredentialWriter{"orvalia-desktop", version});
}

}  // namespace orvalia
