#pragma once
// The scripts injected at document start into the top frame of the app's page.
namespace tavro::shell {

// The script world that alone can reach the native message handler.
inline constexpr const char* kBridgeWorld = "tavro-bridge";
inline constexpr const char* kBridgeHandler = "tavro";

// Page world: defines window.__TAVRO_IPC__ and the drag regions.
extern const char* const kPageScript;
// Bridge world: relays the page's calls to the handler and the answers back.
extern const char* const kWorldScript;
// Run in the page world with `paths` (JSON text of the dropped files' paths).
extern const char* const kDroppedPathsBody;
// Run in the page world with `id` and `payload` (JSON text) as arguments.
extern const char* const kRunCallbackBody;

}  // namespace tavro::shell
