/*
 * Gives the launch-at-login code the current user's registry. open_key opens a subkey of
 * HKEY_CURRENT_USER and returns an OpenKey that owns the handle. That key's set, query and delete
 * calls pass the registry functions' status straight through as a SystemErrorCode. Names and paths
 * arrive as UTF-16 and are turned into wide strings by wide_of before each call.
 */
#include "user_registry.hpp"

#include <windows.h>

#include "wide_text.hpp"

namespace orvalia::windows_port {

namespace {

class OpenKey final : public RegistryKey {
 public:
  explicit OpenKey(HKEY key) : m_key(key) {}
  // The handle is closed only here, which is why copying is deleted: two copies would close it
  // twice.
  ~OpenKey() override { RegCloseKey(m_key); }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  SystemErrorCode set_value(const std::u16string& name, std::uint32_t type,
                            std::span<const std::uint8_t> data) override {
    return static_cast<SystemErrorCode>(
        RegSetValueExW(m_key, wide_of(name).c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())));
  }

  SystemErrorCode query_value(const std::u16string& name, std::uint32_t& type, std::span<std::uint8_t> buffer,
                              std::uint32_t& size) override {
    // Without a buffer the system would answer success with the size alone.
    BYTE none = 0;
    DWORD value_type = 0;
    // In: the buffer's capacity. Out: the value's actual size, so a buffer that is too small also
    // reports the size it would need, next to the registry's status.
    DWORD value_size = static_cast<DWORD>(buffer.size());
    const LSTATUS status = RegQueryValueExW(m_key, wide_of(name).c_str(), nullptr, &value_type,
                                            buffer.empty() ? &none : buffer.data(), &value_size);
    type = value_type;
    size = value_size;
    return static_cast<SystemErrorCode>(status);
  }

  SystemErrorCode delete_value(const std::u16string& name) override {
    return static_cast<SystemErrorCode>(RegDeleteValueW(m_key, wide_of(name).c_str()));
  }

 private:
  HKEY m_key;
};

}  // namespace

SystemErrorCode UserRegistry::open_key(const std::u16string& path, RegistryAccess access,
                                       std::unique_ptr<RegistryKey>& key) {
  HKEY opened = nullptr;
  const REGSAM sam = access == RegistryAccess::read ? KEY_READ : KEY_SET_VALUE;
  const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, wide_of(path).c_str(), 0, sam, &opened);
  if (status != ERROR_SUCCESS) return static_cast<SystemErrorCode>(status);
  key = std::make_unique<OpenKey>(opened);
  return error_code::success;
}

}  // namespace orvalia::windows_port
