#include "page_dialogs.hpp"

#include <utility>
#include <vector>

namespace veilora::shell::gtk {

PageDialogs::~PageDialogs() {
  detach();
}

void PageDialogs::attach(WebKitWebView* view, Texts texts) {
  view_ = view;
  texts_ = std::move(texts);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

void PageDialogs::detach() {
  dismiss();
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
}

// Runs before the view's own handler. An alert or a confirmation is shown
// here and answered later (the page waits until webkit_script_dialog_close);
// anything else is left to the view.
gboolean PageDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  dialogs->dismiss();  // one at a time: the page cannot open a second while one waits
  dialogs->held_ = webkit_script_dialog_ref(dialog);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  dialogs->show_own(dialog);
  return TRUE;
}

void PageDialogs::show_own(WebKitScriptDialog* dialog) {
  const bool confirm = webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* toplevel = view_ ? gtk_widget_get_toplevel(GTK_WIDGET(view_)) : nullptr;
  GtkWindow* parent = toplevel && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  shown_ = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(shown_), texts_.title.c_str());
  if (confirm) gtk_dialog_add_button(GTK_DIALOG(shown_), texts_.cancel.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(shown_), texts_.ok.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(shown_), GTK_RESPONSE_OK);
  g_signal_connect(shown_, "response", G_CALLBACK(on_response), this);
  gtk_window_present(GTK_WINDOW(shown_));
}

// OK answers yes; Cancel, Escape and the close button answer no.
void PageDialogs::on_response(GtkDialog*, gint response, gpointer self) {
  static_cast<PageDialogs*>(self)->answer(response == GTK_RESPONSE_OK);
}

void PageDialogs::answer(bool confirmed) {
  if (shown_) {
    GtkWidget* shown = std::exchange(shown_, nullptr);
    g_signal_handlers_disconnect_by_data(shown, this);
    gtk_widget_destroy(shown);
  }
  if (!held_) return;
  WebKitScriptDialog* dialog = std::exchange(held_, nullptr);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, confirmed ? TRUE : FALSE);
  }
  // Gives the page its answer now; a dialog the user has answered already
  // is left as it was.
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
}

void PageDialogs::dismiss() {
  if (!held_ && !shown_) return;
  answer(false);
  remove_shown_dialogs();
}

// What the view still shows of a dialog it drew itself no longer asks
// anything: its buttons would do nothing. The view draws it as a child widget.
void PageDialogs::remove_shown_dialogs() {
  if (!view_) return;
  const GType shown = g_type_from_name("WebKitScriptDialogImpl");
  if (!shown) return;
  std::vector<GtkWidget*> children;
  gtk_container_forall(
      GTK_CONTAINER(view_),
      [](GtkWidget* child, gpointer list) { static_cast<std::vector<GtkWidget*>*>(list)->push_back(child); },
      &children);
  for (GtkWidget* child : children) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(child, shown)) gtk_widget_destroy(child);
  }
}

}  // namespace veilora::shell::gtk
