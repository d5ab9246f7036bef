// Runs inside a private session bus (session_services.py --notifications --hold-capabilities)
// whose daemon the test ends: the services on the bus become unreachable, and the process goes on.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "commands/token_vault.hpp"
#include "freedesktop_toaster.hpp"
#include "secret_service_store.hpp"
#include "session_wait.hpp"

namespace orvalia::linux_port {
namespace {

using testing::lines_of_file_in;
using testing::run_until;

// Exited: gone, or a zombie its parent has not reaped yet.
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && line.compare(end_of_name + 2, 1, "Z") == 0;
}

// The bus goes away while the notification server holds the toaster's question about its
// capabilities, so a connection is in use at that moment.
TEST(SessionBusLoss, ServicesBecomeUnreachableAndTheProcessGoesOn) {
  const char* bus_pid = std::getenv("ORVALIA_TEST_BUS_PID");
  ASSERT_NE(bus_pid, nullptr);
  ASSERT_NE(std::getenv("ORVALIA_TEST_CAPABILITY_RELEASE"), nullptr);
  const pid_t bus = static_cast<pid_t>(std::atoi(bus_pid));
  SecretServiceStore store;
  TokenVault vault = make_session_token_vault(store, "com.orvalia.desktop", "0.1.0");
  FreedesktopToaster toaster;
  ASSERT_TRUE(vault.save("before").ok());

  bool bus_ended = false;
  std::thread end_bus([&] {
    const auto asked = [] { return !lines_of_file_in("ORVALIA_TEST_CAPABILITY_QUESTIONS").empty(); };
    for (int i = 0; i < 1000 && !asked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!asked() || kill(bus, SIGTERM) != 0) return;
    for (int i = 0; i < 1000 && !process_ended(bus); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bus_ended = process_ended(bus);
  });
  toaster.show(Toast{"com.orvalia.desktop", "", "held", ""});
  end_bus.join();
  ASSERT_TRUE(bus_ended);

  const std::string unreachable = "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION";
  auto loaded = vault.load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().text, unreachable);
  EXPECT_EQ(vault.save("after").error_text(), unreachable);
  toaster.show(Toast{"com.orvalia.desktop", "", "after", ""});

  // The closed connections report it through the main context: a connection that exits on close
  // would end the process while it runs.
  int turns = 0;
  run_until([&turns] { return ++turns == 50; });
  EXPECT_TRUE(lines_of_file_in("ORVALIA_TEST_NOTIFICATIONS").empty());
}

}  // namespace
}  // namespace orvalia::linux_port
