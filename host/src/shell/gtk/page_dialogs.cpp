#include "page_dialogs.hpp"

#include <vector>

namespace veilora::shell::gtk {

PageDialogs::~PageDialogs() {
  detach();
}

void PageDialogs::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

void PageDialogs::detach() {
  dismiss();
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
}

// Runs before the view's own handler, which then shows the dialog.
gboolean PageDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  if (dialogs->held_) webkit_script_dialog_unref(dialogs->held_);
  dialogs->held_ = webkit_script_dialog_ref(dialog);
  return FALSE;
}

void PageDialogs::dismiss() {
  if (!held_) return;
  WebKitScriptDialog* dialog = held_;
  held_ = nullptr;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  }
  // Gives the page its answer now; a dialog the user has answered already
  // is left as it was.
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  remove_shown_dialogs();
}

// What the view still shows of the dialog no longer asks anything: its
// buttons would do nothing. The view draws it as a child widget.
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
