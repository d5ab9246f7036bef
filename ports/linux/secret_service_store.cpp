#include "secret_service_store.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

#include "utf16.hpp"

namespace orvalia::linux_port {

namespace {

constexpr SystemErrorCode error_gen_failure = 31;  // ERROR_GEN_FAILURE
constexpr SystemErrorCode error_cancelled = 1223;  // ERROR_CANCELLED
constexpr SystemErrorCode error_invalid_parameter = 87;

// Matched by attributes alone, so that any tool finds an entry by target name and type.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = {
      "org.orvalia.GenericCredential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"type", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"comment", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"target_alias", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"persist", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
          {"flags", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &schema;
}

SystemErrorCode code_of(const GError* error) {
  if (!error) return error_gen_failure;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return error_cancelled;
  const bool unreachable =
      g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
      g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED);
  return unreachable ? error_code::no_such_logon_session : error_gen_failure;
}

// The Secret Service, with a session that encrypts secrets on the bus where it can; null when the
// bus or the service cannot be reached. libsecret keeps one service on the shared connection,
// which would raise SIGTERM when the bus goes away: its exit-on-close is turned off before every
// use, since GLib makes a new shared connection, exiting again, once the old one has gone. A
// service whose connection has closed is let go.
SecretService* reach_service() {
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!shared) return nullptr;
  g_dbus_connection_set_exit_on_close(shared, FALSE);
  g_object_unref(shared);
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
  if (service && g_dbus_connection_is_closed(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)))) {
    g_object_unref(service);
    secret_service_disconnect();
    return nullptr;
  }
  return service;
}

// Owns what one call takes from GLib.
struct Call {
  explicit Call(SecretService* reached) : service(reached) {}

  GError* error = nullptr;
  SecretService* service;  // null when the store cannot be reached
  GList* items = nullptr;  // of SecretItem*

  ~Call() {
    g_list_free_full(items, g_object_unref);
    if (service) g_object_unref(service);
    g_clear_error(&error);
  }


  // Every item of the key, locked ones included, newest first.
  SystemErrorCode search(const std::string& target, std::uint32_t type, SecretSearchFlags flags) {
    GHashTable* attributes = secret_attributes_build(credential_schema(), "target", target.c_str(), "type",
                                                     static_cast<int>(type), nullptr);
    items = secret_service_search_sync(service, credential_schema(), attributes,
                                       static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) return code_of(error);
    items = g_list_sort(items, [](gconstpointer a, gconstpointer b) -> gint {
      const guint64 ma = secret_item_get_modified(SECRET_ITEM(const_cast<gpointer>(a)));
      const guint64 mb = secret_item_get_modified(SECRET_ITEM(const_cast<gpointer>(b)));
      return ma < mb ? 1 : ma > mb ? -1 : 0;
    });
    return error_code::success;
  }

  bool any_locked() const {
    for (GList* it = items; it; it = it->next) {
      if (secret_item_get_locked(SECRET_ITEM(it->data))) return true;
    }
    return false;
  }
};

std::optional<std::string> utf8_of(const std::u16string& text) { return utf16_to_utf8(text); }

std::u16string attribute_utf16(SecretItem* item, const char* name) {
  GHashTable* attributes = secret_item_get_attributes(item);
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
  std::u16string out = value ? utf8_to_utf16(value).value_or(u"") : u"";
  g_hash_table_unref(attributes);
  return out;
}

std::uint32_t attribute_number(SecretItem* item, const char* name) {
  GHashTable* attributes = secret_item_get_attributes(item);
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
  const std::uint32_t out = value ? static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10)) : 0;
  g_hash_table_unref(attributes);
  return out;
}

}  // namespace

SystemErrorCode SecretServiceStore::write(const CredentialRecord& record) {
  const auto target = utf8_of(record.target_name);
  const auto user = utf8_of(record.user_name);
  const auto comment = utf8_of(record.comment);
  const auto alias = utf8_of(record.target_alias);
  if (!target || !user || !comment || !alias) return error_invalid_parameter;

  Call call(reach_service());
  if (!call.service) return error_code::no_such_logon_session;
  SecretCollection* collection = secret_collection_for_alias_sync(call.service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &call.error);
  if (!collection) return call.error ? code_of(call.error) : error_code::no_such_logon_session;
  if (secret_collection_get_locked(collection)) {
    g_object_unref(collection);
    return error_code::no_such_logon_session;
  }
  // Earlier items of the key are looked up first and go only once the new one is stored, so a
  // failed write keeps them.
  if (SystemErrorCode code = call.search(*target, record.type, SECRET_SEARCH_NONE); code != error_code::success) {
    g_object_unref(collection);
    return code;
  }

  GHashTable* attributes = secret_attributes_build(
      credential_schema(), "target", target->c_str(), "type", static_cast<int>(record.type), "user", user->c_str(),
      "comment", comment->c_str(), "target_alias", alias->c_str(), "persist", static_cast<int>(record.persist),
      "flags", static_cast<int>(record.flags), nullptr);
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(record.blob.data()),
                                        static_cast<gssize>(record.blob.size()), "application/octet-stream");
  // An item with the very same attributes is replaced in place; items of the key with other
  // attributes (another writer's) go once the new one is stored.
  SecretItem* item = secret_item_create_sync(collection, credential_schema(), attributes, target->c_str(), value,
                                             SECRET_ITEM_CREATE_REPLACE, nullptr, &call.error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  g_object_unref(collection);
  if (!item) return code_of(call.error);
  const std::string stored_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
  g_object_unref(item);

  for (GList* it = call.items; it; it = it->next) {
    if (stored_path == g_dbus_proxy_get_object_path(G_DBUS_PROXY(it->data))) continue;
    (void)secret_item_delete_sync(SECRET_ITEM(it->data), nullptr, nullptr);  // a leftover is older, never read
  }
  return error_code::success;
}

SystemErrorCode SecretServiceStore::read(const std::u16string& target_name, std::uint32_t type, CredentialRecord& out) {
  const auto target = utf8_of(target_name);
  if (!target) return error_invalid_parameter;
  Call call(reach_service());
  if (!call.service) return error_code::no_such_logon_session;
  if (SystemErrorCode code = call.search(*target, type, SECRET_SEARCH_LOAD_SECRETS); code != error_code::success) {
    return code;
  }
  if (!call.items) return error_code::not_found;
  SecretItem* item = SECRET_ITEM(call.items->data);
  // The search loads the secrets of unlocked items only; the item's own locked flag may lag.
  SecretValue* value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
  if (!value) return error_code::no_such_logon_session;

  gsize size = 0;
  const gchar* bytes = secret_value_get(value, &size);
  out = CredentialRecord{};
  out.flags = attribute_number(item, "flags");
  out.type = type;
  out.target_name = target_name;
  out.comment = attribute_utf16(item, "comment");
  out.last_written = secret_item_get_modified(item);
  out.blob.assign(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + size);
  out.persist = attribute_number(item, "persist");
  out.target_alias = attribute_utf16(item, "target_alias");
  out.user_name = attribute_utf16(item, "user");
  secret_value_unref(value);
  return error_code::success;
}

SystemErrorCode SecretServiceStore::remove(const std::u16string& target_name, std::uint32_t type) {
  const auto target = utf8_of(target_name);
  if (!target) return error_invalid_parameter;
  Call call(reach_service());
  if (!call.service) return error_code::no_such_logon_session;
  if (SystemErrorCode code = call.search(*target, type, SECRET_SEARCH_NONE); code != error_code::success) return code;
  if (!call.items) return error_code::not_found;
  if (call.any_locked()) return error_code::no_such_logon_session;
  for (GList* it = call.items; it; it = it->next) {
    if (!secret_item_delete_sync(SECRET_ITEM(it->data), nullptr, &call.error)) return code_of(call.error);
  }
  return error_code::success;
}

}  // namespace orvalia::linux_port
