#pragma once
// The tray icon of the Linux port: a StatusNotifierItem where a StatusNotifier host shows icons,
// the XEmbed icon of the X11 system tray otherwise. Main thread only.
#include <functional>
#include <memory>
#include <span>

#include "platform.hpp"

namespace orvalia::linux_port {

Result<std::unique_ptr<TrayIcon>> create_tray_icon(const TrayDefinition& definition,
                                                   std::span<const std::uint8_t> icon_rgba,
                                                   std::function<void(const TrayEvent&)> on_event);

// The XEmbed icon alone; the image is 32 x 32 RGBA.
std::unique_ptr<TrayIcon> create_xembed_tray(const TrayDefinition& definition, std::span<const std::uint8_t> icon_rgba,
                                            std::function<void(const TrayEvent&)> on_event);

}  // namespace orvalia::linux_port
