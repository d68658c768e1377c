#pragma once
// The application's build-time settings: identity, the one window, the
// updater, and the embedded front end.
#include <string>

#include "app/shell/assets.h"

namespace tavro::shell {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Tavro";
  std::string page = "index.html";
  int width = 1440, height = 900;
  int min_width = 980, min_height = 640;
  std::string background = "#16161e";  // window and view, before any script
};

struct AppContext {
  std::string product_name = "Tavro";
  std::string version;
  std::string identifier = "dev.tavro.app";
  WindowConfig window;
  std::string updater_endpoint;
  std::string updater_pubkey;  // Base64 of a minisign public key file
  bool updater_allow_loopback_http = false;
  AssetTable assets;
};

// A straight construction of constant data; start-up runs it on its own thread.
AppContext build_app_context();

}  // namespace tavro::shell
