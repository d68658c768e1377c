/*
 * Opens GTK dialogs without waiting for them: the call returns once the dialog is shown, and the
 * "response" handler later passes the answer to `done`. Until then the callback sits on the heap
 * as the signal connection's data, freed by the connection's destroy notify. A test setting is
 * answered before any widget is made, so `done` then runs inside the call itself. Page alerts and
 * confirms reuse the message box.
 */
#include "app/shell/dialogs.h"

#include <algorithm>
#include <ranges>
#include <string_view>
#include <vector>

#include "app/shell/gobject_ptr.h"
#include "core/platform/utf8.h"

namespace tavro::shell {
void open_folder_dialog(const DialogParent& parent, const FolderOptions& options, std::function<void(Json)> done) {
  if (auto answer = test_setting(*parent.launch, "TAVRO_TEST_DIALOG_OPEN")) {
    if (answer->empty()) return done(nullptr);
    // The shape follows `multiple`: "/a" becomes ["/a"] with it and "/a" without, as a real choice
    // does.
    return done(options.multiple ? Json::array({*answer}) : Json(*answer));
  }
  auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = options.title.value_or(options.directory ? "Open Folder" : "Open File");
  // The pending dialog holds this reference until its response.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent.window, action, "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  struct State {
    std::function<void(Json)> done;
    bool multiple;
  };
  g_signal_connect_data(
      chooser, "response",
      G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        // Takes over the reference made at creation, so the dialog is released on leaving the
        // handler at the latest.
        GObjectPtr<GtkNativeDialog> owned(dialog);
        auto* st = static_cast<State*>(data);
        Json picked = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          StringListPtr files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
          Json list = Json::array();
          // File names are raw bytes that need not be UTF-8, while JSON text must be.
          for (GSList* f = files.get(); f; f = f->next) list.push_back(utf8::lossy(static_cast<char*>(f->data)));
          if (st->multiple) picked = list;
          else if (!list.empty()) picked = list[0];
        }
        // Moved out first, because releasing the dialog can end the connection that owns `st`.
        // `done` then runs with the dialog already released and may open another.
        auto done = std::move(st->done);
        owned.reset();
        done(picked);
      }),
      new State{std::move(done), options.multiple},
      [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void show_message_dialog(const DialogParent& parent, const MessageOptions& options, std::function<void(bool)> done) {
  if (auto answers = test_setting(*parent.launch, "TAVRO_TEST_DIALOG_MESSAGE")) {
    std::vector<std::string_view> list;
    for (auto part : std::views::split(std::string_view(*answers), ',')) list.emplace_back(part.begin(), part.end());
    if (list.empty()) return done(false);
    // The index stops at the last entry: with "cancel,ok" the counter values 0, 1, 2 pick entries
    // 0, 1, 1. The counter lives with the caller, so it carries on from one box to the next.
    return done(list[std::min((*parent.test_messages_answered)++, list.size() - 1)] == "ok");
  }
  GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                        : options.kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
  // A toplevel: GTK owns it until it is destroyed.
  GtkWidget* dialog = gtk_message_dialog_new(parent.window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, options.ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.value_or(parent.default_title).c_str());
  using Done = std::function<void(bool)>;
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        // Taken out before the destroy, which drops the connection owning it.
        auto fn = std::move(*static_cast<Done*>(data));
        gtk_widget_destroy(GTK_WIDGET(d));
        // Cancel and closing the window give other response codes, so both count as false.
        fn(response == GTK_RESPONSE_OK);
      }),
      new Done(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

bool show_script_dialog(const DialogParent& parent, WebKitScriptDialog* dialog) {
  auto kind = webkit_script_dialog_get_dialog_type(dialog);
  if (parent.launch->automation || (kind != WEBKIT_SCRIPT_DIALOG_ALERT && kind != WEBKIT_SCRIPT_DIALOG_CONFIRM)) return false;
  MessageOptions options;
  options.message = webkit_script_dialog_get_message(dialog);
  options.title = parent.default_title;
  options.ok_cancel = kind == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // The extra reference keeps WebKit's dialog pending after this function returns. It is shared
  // because std::function needs a copyable capture, which a unique_ptr is not.
  auto held = share(ScriptDialogPtr(webkit_script_dialog_ref(dialog)));
  show_message_dialog(parent, options, [held, kind](bool ok) {
    // Only a confirm carries a result, and it must be set before the close lets the page's script
    // continue.
    if (kind == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(held.get(), ok);
    webkit_script_dialog_close(held.get());
  });
  return true;
}

}  // namespace tavro::shell
