/*
 * Assembles the build's single configuration from compiled-in literals and build settings,
 * deriving the apex domain, policy text, remote access entries, scopes and updater endpoint from
 * the application host.
 */
#include "config.hpp"

#include "build_settings.hpp"

namespace orvalia {

std::string apex_domain_of(const std::string& host) {
  // Only the first dot counts; a host without one is its own apex, so "localhost" gives
  // "localhost" and the two remote access entries below then name the same domain.
  const auto dot = host.find('.');
  return dot == std::string::npos ? host : host.substr(dot + 1);
}

std::string content_security_policy_for(const std::string& app_host, const std::string& apex) {
  // Both hosts are allowed over https and wss for connections; other sources stay at 'self',
  // except images, which also accept asset:, data: and any https origin.
  return "default-src 'self'; img-src 'self' asset: data: https:; style-src 'self' 'unsafe-inline'; "
         "script-src 'self'; connect-src 'self' https://" +
         app_host + " https://" + apex + " wss://" + app_host + " wss://" + apex + ";";
}

namespace {

Config make_config() {
  Config c;
  c.product_name = "Orvalia Zezuzir";
  c.version = build_settings::version;
  c.identifier = "com.orvalia.desktop";
  c.authors = "Orvalia";
  c.description = "Cliente desktop de Orvalia con Kovra";

  c.app_host = build_settings::app_host;
  c.apex_domain = apex_domain_of(c.app_host);
  c.update_host = build_settings::update_host;
  c.app_url = "https://" + c.app_host + "/login?desktop=1";
  c.page_api_global = true;

  WindowConfig main;
  main.label = "main";
  main.page_entry = "index.html";
  main.title = "Orvalia";
  main.width = 1280;
  main.height = 800;
  main.decorations = false;
  main.user_agent = "OrvaliaDesktop-Kovra";
  c.windows.push_back(main);

  c.content_security_policy = content_security_policy_for(c.app_host, c.apex_domain);
  for (const std::string& domain : {c.app_host, c.apex_domain}) {
    c.remote_access.push_back(RemoteAccessEntry{domain, {"main"}, {}, "https", true});
  }
  c.scopes.shell_open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
  c.scopes.http_url_patterns = {"https://" + c.app_host + "/*"};

  c.updater.active = true;
  c.updater.builtin_dialog = true;
  c.updater.endpoints = {"https://" + c.update_host +
                         "/desktop/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D"};
  c.updater.public_key = build_settings::updater_pubkey;
  c.updater.install_mode = "passive";

  c.packaging.bundle_identifier = c.identifier;
  c.packaging.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"};
  return c;
}

}  // namespace

const Config& build_config() {
  // A function-local static is built on the first call and, by the language's rules, only once
  // even if threads race.
  static const Config config = make_config();
  return config;
}

}  // namespace orvalia
