#pragma once
// Native dialogs over the window `main`: the folder picker, message boxes,
// and the page's alert and confirm. WebDriver cannot reach native dialogs,
// so in automation mode only, tests may answer them (TAVRO_TEST_DIALOG_OPEN:
// the picked path, empty for cancel; TAVRO_TEST_DIALOG_MESSAGE: "ok" or not,
// or a list such as "cancel,ok" that answers the boxes in turn, its last
// answer repeating).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "app/shell/bridge.h"
#include "app/shell/launch.h"

namespace tavro::shell {

struct DialogParent {
  GtkWindow* window = nullptr;                // may be null
  const Launch* launch = nullptr;
  std::string default_title;                  // of message boxes without a title
  std::size_t* test_messages_answered = nullptr;  // the answers of a list used so far
};

// Answers the chosen path(s), or null when cancelled.
void open_folder_dialog(const DialogParent& parent, const FolderOptions& options, std::function<void(Json)> done);

// Answers true only for OK.
void show_message_dialog(const DialogParent& parent, const MessageOptions& options, std::function<void(bool)> done);

// Shows the page's alert or confirm as a native message box. False leaves the
// dialog to WebKit: prompts, and every dialog in automation, where WebDriver
// answers them.
bool show_script_dialog(const DialogParent& parent, WebKitScriptDialog* dialog);

}  // namespace tavro::shell
