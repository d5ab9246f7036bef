#pragma once
// The runtime search's view of this Windows system: its environment, its registry, its files and
// the running executable.
#include "runtime_search.hpp"

namespace orvalia::windows {

class WindowsRuntimeSources final : public RuntimeSources {
 public:
  std::optional<std::string> variable(const std::string& name) const override;
  std::optional<RegistryValue> registry_value(RegistryRoot root, const std::string& key, const std::string& name,
                                              bool view_32) const override;
  bool file_exists(const std::string& path) const override;
  std::string executable_folder() const override;
  std::vector<std::string> application_ids() const override;
};

}  // namespace orvalia::windows
