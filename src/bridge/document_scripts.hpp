#pragma once
// The bridge's scripts for one window, ready to register before its first navigation.
#include <string>
#include <vector>

#include "run_secrets.hpp"

namespace orvalia {

struct DocumentScriptValues {
  const RunSecrets* secrets = nullptr;
  std::vector<std::string> window_labels;  // every window known now
  std::string current_label;
  std::string os_name;   // "windows", "linux", …
  std::string protocol;  // scheme of the own asset origins: "https"
};

// In registration order: post-message, metadata, initialisation.
std::vector<std::string> bridge_document_scripts(const DocumentScriptValues& values);

}  // namespace orvalia
