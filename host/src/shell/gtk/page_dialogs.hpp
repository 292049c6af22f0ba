#pragma once
// The page's own dialogs (alert, confirm, prompt). The web view shows them as
// usual; the host keeps hold of the open one so that it can answer it as
// cancelled: a lock must not wait for a dialog that holds the page's script.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace veilora::shell::gtk {

class PageDialogs {
 public:
  PageDialogs() = default;
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;
  ~PageDialogs();

  // Keeps hold of every dialog `view` opens.
  void attach(WebKitWebView* view);

  // Answers an open dialog as cancelled and lets go of the view; before the
  // view goes.
  void detach();

  // Answers the open dialog as cancelled (no, or no text), so the page's
  // script runs on, and takes it off the view. Nothing when none is open.
  void dismiss();

 private:
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  void remove_shown_dialogs();

  WebKitWebView* view_ = nullptr;
  WebKitScriptDialog* held_ = nullptr;  // the last one opened; answering twice does nothing
};

}  // namespace veilora::shell::gtk
