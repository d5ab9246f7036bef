// The six application commands, each called with arguments read from the input, over in-memory
// credential store, registry and notifier: every call is answered exactly once, with JSON.
#include <fuzzer/FuzzedDataProvider.h>

#include "command_fakes.hpp"
#include "commands/dispatcher.hpp"
#include "fuzz_input.hpp"

namespace {

using namespace orvalia;

// Shows nothing and keeps nothing, so that a long run holds no more than a short one.
class DiscardingToaster final : public Toaster {
 public:
  unsigned windows_major_version() const override { return 10; }
  void show(const Toast&) override {}
};

struct Services {
  Services() {
    registry.keys[run_key_path];
    registry.keys[startup_approved_key_path];
  }
  testing::FakeSystem system;
  testing::FakeCredentialStore store;
  testing::FakeRegistry registry;
  DiscardingToaster toaster;
  WorkerPool pool{1};
  TokenVault vault = make_session_token_vault(store, "com.orvalia.desktop", "0.1.0");
  Notifications notifications{system, toaster, pool, "com.orvalia.desktop"};
  LaunchAtLogin launch{system, registry};
  CommandDispatcher dispatcher{vault, notifications, launch};
};

constexpr const char* command_names[] = {"save_sanctum_token", "load_sanctum_token",       "clear_sanctum_token",
                                         "show_native_notification", "set_autostart", "get_autostart_status"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvalia::fuzz::require;
  static Services services;
  FuzzedDataProvider input(data, size);
  const auto pick = input.ConsumeIntegralInRange<std::size_t>(0, std::size(command_names));
  const std::string command =
      pick < std::size(command_names) ? command_names[pick] : input.ConsumeRandomLengthString(32);
  const bool store_fails = input.ConsumeBool();
  // The arguments as the envelope reader gives them: whatever JSON the page sent.
  json args = json::parse(input.ConsumeRemainingBytesAsString(), nullptr, false);
  if (args.is_discarded()) args = json::object();
  services.store.fail_with = store_fails ? std::optional(error_code::no_such_logon_session) : std::nullopt;

  int answers = 0;
  PageCall call{"main", command, std::move(args), AnswerChannel([&answers](bool, std::string text) {
                  ++answers;
                  require(json::accept(text), "the answer is JSON");
                })};
  services.dispatcher.dispatch(call);
  require(answers == 1, "the call is answered before dispatch returns");
  if (command == "show_native_notification") orvalia::fuzz::drain(services.pool);  // it shows on the worker
  services.registry.opened.clear();
  return 0;
}
