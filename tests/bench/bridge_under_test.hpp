#pragma once
// A bridge on a fake window of the application's own page, and the run's invoke key: what the
// bridge benchmarks drive.
#include <memory>
#include <string>

#include "../unit/fake_platform.hpp"
#include "bridge/bridge.hpp"

namespace orvalia::bench {

struct BridgeUnderTest {
  explicit BridgeUnderTest(InvokeHandler handler) {
    config.app_host = "app.example.com";
    config.apex_domain = "example.com";
    config.app_url = "https://app.example.com/login?desktop=1";
    auto native = std::make_unique<testing::FakeNativeWindow>(config.app_url);
    page = native.get();
    window = &windows.add(std::make_unique<Window>("main", std::move(native)));
    bridge = Bridge::create(BridgeServices{config, shell, system, pool, windows, [](std::string_view) {}},
                            std::move(handler))
                 .value();
    const std::string init = bridge->document_scripts("main").at(2);
    const std::string marker = "const invokeKey = JSON.parse('\"";
    key = init.substr(init.find(marker) + marker.size(), 20);
  }

  // A call envelope with this run's key in place of the placeholder key.
  std::string keyed(std::string call) const {
    call.replace(call.find("abcdefghijklmnopqrst"), 20, key);
    return call;
  }

  Config config;
  testing::FakeShell shell;
  testing::FakeSystem system;
  WorkerPool pool{1};
  WindowRegistry windows;
  testing::FakeNativeWindow* page = nullptr;
  Window* window = nullptr;
  std::unique_ptr<Bridge> bridge;
  std::string key;
};

}  // namespace orvalia::bench
