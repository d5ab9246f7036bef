#include "envelope.hpp"

namespace orvalia {

Result<Envelope> parse_envelope(std::string_view text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    return Error{e.what()};
  }
  if (!root.is_object()) return Error{invalid_type_text(root, "struct BridgeMessage")};

  Envelope envelope;
  auto cmd = read_string(root, "cmd");
  if (!cmd) return cmd.error();
  auto callback = read_u64(root, "callback");
  if (!callback) return callback.error();
  auto error = read_u64(root, "error");
  if (!error) return error.error();
  auto module = read_optional_string(root, "__kovraModule");
  if (!module) return module.error();
  auto key = read_optional_string(root, "__KOVRA_INVOKE_KEY__");
  if (!key) return key.error();

  envelope.cmd = std::move(cmd).value();
  envelope.callback = callback.value();
  envelope.error = error.value();
  envelope.module = std::move(module).value();
  envelope.invoke_key = std::move(key).value();
  for (auto& [name, value] : root.items()) {
    if (name == "cmd" || name == "callback" || name == "error" || name == "__kovraModule" ||
        name == "__KOVRA_INVOKE_KEY__") {
      continue;
    }
    envelope.args[name] = std::move(value);
  }
  return envelope;
}

}  // namespace orvalia
