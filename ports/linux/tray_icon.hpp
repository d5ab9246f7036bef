#pragma once
// The tray icon of the Linux port.
#include <functional>
#include <memory>
#include <span>

#include "platform.hpp"

namespace orvalia::linux_port {

Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TrayDefinition& definition,
                                                   std::span<const std::uint8_t> icon_rgba,
                                                   std::function<void(const TrayEvent&)> on_event);

}  // namespace orvalia::linux_port
