// The client's bridge under load, for tests/bench/bridge_throughput.py. Two modes on the same port:
//   full  the real bridge (key check, origin policy, dispatch, answer script) and the application
//         commands, with two extra ones: bench_echo answers its `value`, bench_big answers a
//         1 MB JSON array;
//   bare  the port's bare channel: every page message is evaluated straight back into the page.
// Not a product binary: it exists only to be measured.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "application.hpp"
#include "commands/native_commands.hpp"
#include "gtk_shell.hpp"
#include "linux_system.hpp"

namespace {

using namespace orvalia;

// A JSON array of small objects, just over 1 MB as text.
std::string big_answer() {
  json array = json::array();
  std::size_t size = 2;
  while (size < 1024 * 1024) {
    array.push_back({{"id", array.size()}, {"name", "row"}, {"ok", true}});
    size += array.back().dump().size() + 1;
  }
  return array.dump();
}

class BareEcho final : public WindowObserver {
 public:
  void on_page_message(std::string_view text) override {
    std::string script = "window.__bareAnswer(";
    script += text;
    if (text.find("\"big\"") != std::string_view::npos) script += "," + m_big;
    script += ")";
    window->evaluate_script(script);
  }
  void on_window_event(WindowEvent&) override {}
  NativeWindow* window = nullptr;

 private:
  std::string m_big = big_answer();
};

int run_bare(const Config& config) {
  linux_port::GtkShell shell;
  if (!shell.start_event_loop()) return 101;
  BareEcho echo;
  WebViewOptions options;
  options.window = &config.windows.front();
  options.url = config.app_url;
  auto window = shell.create_window(options, echo);
  if (!window) return 101;
  echo.window = window->get();
  shell.run_event_loop();
}

int run_full(const Config& config) {
  const json big = json::parse(big_answer());
  std::unique_ptr<NativeCommands> commands;
  ApplicationBuilder builder;
  builder.setup([&commands](Application& app) {
           commands = std::make_unique<NativeCommands>(app);
           if (Window* main = app.window("main")) (void)main->native().show();
           return Status::success();
         })
      .invoke_handler([&big, &commands](PageCall call) {
        if (call.command == "bench_echo") return call.answer.resolve(call.args.value("value", json()));
        if (call.command == "bench_big") return call.answer.resolve(big);
        commands->dispatch(call);
      });
  auto app = builder.build(config, make_platform(), {});
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().text.c_str());
    return 101;
  }
  app.value()->run();
}

}  // namespace

int main(int argc, char** argv) {
  const Config& config = build_config();
  if (argc == 2 && std::strcmp(argv[1], "bare") == 0) return run_bare(config);
  if (argc == 2 && std::strcmp(argv[1], "full") == 0) return run_full(config);
  std::fprintf(stderr, "usage: %s full|bare\n", argv[0]);
  return 2;
}
