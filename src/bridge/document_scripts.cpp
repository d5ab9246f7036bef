/*
 * Builds the three scripts a window registers from embedded resource texts. The post-message
 * script is used as is. The metadata script gets the window labels and the current label. The
 * initialisation script joins seven blocks in one function, then gets the per-run secrets, OS name
 * and protocol. Each value is pasted as JSON text.
 */
#include "document_scripts.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "script_text.hpp"

namespace orvalia::resources {
extern const std::string_view bridge_post_message_js;
extern const std::string_view bridge_metadata_js;
extern const std::string_view bridge_pattern_js;
extern const std::string_view bridge_callbacks_js;
extern const std::string_view bridge_ipc_js;
extern const std::string_view bridge_page_api_js;
extern const std::string_view bridge_core_js;
extern const std::string_view bridge_event_js;
extern const std::string_view bridge_initialized_js;
}  // namespace orvalia::resources

namespace orvalia {

namespace {

std::string pasted(const nlohmann::json& value) { return json_parse_expression(value.dump()); }

}  // namespace

std::vector<std::string> bridge_document_scripts(const DocumentScriptValues& values) {
  // The current label is appended only when missing, so the list always holds it once. For
  // example, labels ["main"] with current "settings" give ["main","settings"].
  std::vector<std::string> labels = values.window_labels;
  if (std::find(labels.begin(), labels.end(), values.current_label) == labels.end()) {
    labels.push_back(values.current_label);
  }
  std::string metadata(resources::bridge_metadata_js);
  replace_all(metadata, "__ORVALIA_WINDOW_LABELS__", pasted(labels));
  replace_all(metadata, "__ORVALIA_CURRENT_LABEL__", pasted(values.current_label));

  // Wrapping the blocks in one function lets them share its scope without leaving names on the
  // page's global object.
  std::string init = "(function () {\n";
  for (std::string_view block : {resources::bridge_pattern_js, resources::bridge_callbacks_js, resources::bridge_ipc_js,
                                 resources::bridge_page_api_js,
                                 resources::bridge_core_js, resources::bridge_event_js,
                                 resources::bridge_initialized_js}) {
    init += block;
  }
  init += "})();\n";
  replace_all(init, "__ORVALIA_PATTERN__", pasted({{"pattern", "brownfield"}}));
  replace_all(init, "__ORVALIA_INVOKE_KEY__", pasted(values.secrets->invoke_key));
  replace_all(init, "__ORVALIA_DISPATCH_NAME__", pasted(values.secrets->dispatch_name));
  replace_all(init, "__ORVALIA_REGISTRY_NAME__", pasted(values.secrets->registry_name));
  replace_all(init, "__ORVALIA_OS_NAME__", pasted(values.os_name));
  replace_all(init, "__ORVALIA_PROTOCOL__", pasted(values.protocol));

  // The order matches the registration order the header promises.
  return {std::string(resources::bridge_post_message_js), std::move(metadata), std::move(init)};
}

}  // namespace orvalia
