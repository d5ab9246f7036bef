#pragma once
// In-memory stand-ins for the services of the native commands, behaving as the Windows ones do
// where the core relies on it: the credential store keys entries by target name and type and
// answers ERROR_NOT_FOUND for a missing one; the registry answers ERROR_FILE_NOT_FOUND for a
// missing key or value and ERROR_MORE_DATA with the size needed for a short buffer.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.hpp"
#include "platform.hpp"

namespace orvalia::testing {

class FakeCredentialStore final : public CredentialStore {
 public:
  SystemErrorCode write(const CredentialRecord& record) override {
    ++calls;
    if (fail_with) return *fail_with;
    entries[{record.target_name, record.type}] = record;
    return error_code::success;
  }
  SystemErrorCode read(const std::u16string& target_name, std::uint32_t type, CredentialRecord& out) override {
    ++calls;
    if (fail_with) return *fail_with;
    const auto it = entries.find({target_name, type});
    if (it == entries.end()) return error_code::not_found;
    out = it->second;
    return error_code::success;
  }
  SystemErrorCode remove(const std::u16string& target_name, std::uint32_t type) override {
    ++calls;
    if (fail_with) return *fail_with;
    return entries.erase({target_name, type}) ? error_code::success : error_code::not_found;
  }

  std::map<std::pair<std::u16string, std::uint32_t>, CredentialRecord> entries;
  std::optional<SystemErrorCode> fail_with;  // every call fails with it
  int calls = 0;
};

struct RegistryValueData {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  bool operator==(const RegistryValueData&) const = default;
};

class FakeRegistry final : public Registry {
 public:
  using Values = std::map<std::u16string, RegistryValueData>;

  SystemErrorCode open_key(const std::u16string& path, RegistryAccess access,
                           std::unique_ptr<RegistryKey>& key) override {
    opened.emplace_back(path, access);
    if (const auto refused = open_failures.find(path); refused != open_failures.end()) return refused->second;
    const auto it = keys.find(path);
    if (it == keys.end()) return error_code::file_not_found;
    key = std::make_unique<Key>(*this, it->second, path);
    return error_code::success;
  }

  std::map<std::u16string, Values> keys;                     // the keys that exist
  std::map<std::u16string, SystemErrorCode> open_failures;   // opening these keys fails
  std::map<std::u16string, SystemErrorCode> set_failures;    // writing under these keys fails
  std::vector<std::pair<std::u16string, RegistryAccess>> opened;

 private:
  class Key final : public RegistryKey {
   public:
    Key(FakeRegistry& registry, Values& values, std::u16string path)
        : m_registry(registry), m_values(values), m_path(std::move(path)) {}

    SystemErrorCode set_value(const std::u16string& name, std::uint32_t type,
                              std::span<const std::uint8_t> data) override {
      if (const auto it = m_registry.set_failures.find(m_path); it != m_registry.set_failures.end()) return it->second;
      m_values[name] = RegistryValueData{type, {data.begin(), data.end()}};
      return error_code::success;
    }
    SystemErrorCode query_value(const std::u16string& name, std::uint32_t& type, std::span<std::uint8_t> buffer,
                                std::uint32_t& size) override {
      const auto it = m_values.find(name);
      if (it == m_values.end()) return error_code::file_not_found;
      type = it->second.type;
      size = static_cast<std::uint32_t>(it->second.data.size());
      if (buffer.size() < it->second.data.size()) return error_code::more_data;
      std::copy(it->second.data.begin(), it->second.data.end(), buffer.begin());
      return error_code::success;
    }
    SystemErrorCode delete_value(const std::u16string& name) override {
      return m_values.erase(name) ? error_code::success : error_code::file_not_found;
    }

   private:
    FakeRegistry& m_registry;
    Values& m_values;
    std::u16string m_path;
  };
};

class RecordingToaster final : public Toaster {
 public:
  unsigned windows_major_version() const override { return major_version; }
  void show(const Toast& toast) override {
    std::lock_guard lock(m_mutex);
    m_shown.push_back(toast);
    m_changed.notify_all();
  }

  // The toasts shown once `count` have arrived or a few seconds have passed.
  std::vector<Toast> wait_for(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_shown.size() >= count; });
    return m_shown;
  }

  std::vector<Toast> shown() {
    std::lock_guard lock(m_mutex);
    return m_shown;
  }

  unsigned major_version = 10;

 private:
  std::mutex m_mutex;  // guards m_shown
  std::condition_variable m_changed;
  std::vector<Toast> m_shown;
};

}  // namespace orvalia::testing
