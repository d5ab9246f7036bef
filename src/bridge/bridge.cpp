#include "bridge.hpp"

namespace orvalia {

Bridge::Bridge(BridgeServices services, InvokeHandler invoke_handler)
    : m_services(services), m_invoke_handler(std::move(invoke_handler)) {}

Result<std::unique_ptr<Bridge>> Bridge::create(BridgeServices services, InvokeHandler invoke_handler) {
  return std::unique_ptr<Bridge>(new Bridge(services, std::move(invoke_handler)));
}

std::vector<std::string> Bridge::document_scripts(const std::string&) const { return {}; }

void Bridge::on_page_message(Window&, std::string_view) {}

void Bridge::on_window_event(Window&, WindowEvent&) {}

}  // namespace orvalia

namespace orvalia {

void Bridge::listen(std::string, std::optional<std::string>, NativeListener) {}

void Bridge::emit(const std::string&, const json&, std::optional<std::string>) {}

}  // namespace orvalia
