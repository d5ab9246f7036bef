#pragma once
// The core's handle of one window: its label and the port's native window. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace orvalia {

class Window {
 public:
  Window(std::string label, std::unique_ptr<NativeWindow> native)
      : m_label(std::move(label)), m_native(std::move(native)) {}

  const std::string& label() const { return m_label; }
  NativeWindow& native() { return *m_native; }

 private:
  std::string m_label;
  std::unique_ptr<NativeWindow> m_native;
};

// Every window of the run, by label. Main thread only.
class WindowRegistry {
 public:
  Window* find(std::string_view label) const {
    const auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
  }
  std::vector<Window*> all() const {
    std::vector<Window*> out;
    for (const auto& [label, window] : m_windows) out.push_back(window.get());
    return out;
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& [label, window] : m_windows) out.push_back(label);
    return out;
  }
  Window& add(std::unique_ptr<Window> window) {
    auto& slot = m_windows[window->label()];
    slot = std::move(window);
    return *slot;
  }

 private:
  std::map<std::string, std::unique_ptr<Window>, std::less<>> m_windows;
};

}  // namespace orvalia
