// Toasts through the Windows Runtime. Where the notification runtime is missing (Wine has none),
// a toast must vanish without a trace: no failure, no hang, no crash.
#include <gtest/gtest.h>

#include "commands/notifications.hpp"
#include "commands/toast_document.hpp"
#include "toast_notifier.hpp"
#include "windows_system.hpp"
#include "worker_pool.hpp"

namespace orvalia::windows_port {
namespace {

// The test prefix reports Windows 10 (scripts/windows-test.sh), whose toasts take "ToastGeneric".
TEST(ToastNotifier, ReportsTheWindowsMajorVersion) {
  EXPECT_EQ(ToastNotifier().windows_major_version(), 10u);
}

TEST(ToastNotifier, AToastTheSystemCannotShowIsDroppedQuietly) {
  ToastNotifier notifier;
  const std::string document = toast_document(notifier.windows_major_version(), "T\xC3\xADtulo <&>", "Body");
  notifier.show(Toast{"com.orvalia.desktop", document, "T\xC3\xADtulo <&>", "Body"});
  notifier.show(Toast{"com.orvalia.desktop", "<toast><unclosed>", "", ""});
}

TEST(ToastNotifier, TheCommandAnswersAtOnceAndTheWorkersToastVanishes) {
  WindowsSystem system;
  ToastNotifier notifier;
  {
    WorkerPool pool(2);
    Notifications notifications(system, notifier, pool, "com.orvalia.desktop");
    EXPECT_TRUE(notifications.show("A", "B").ok());
    notifications.on_notify_event(R"({"title": "A", "body": "B"})");
  }  // the pool waits for both toasts here
}

}  // namespace
}  // namespace orvalia::windows_port
