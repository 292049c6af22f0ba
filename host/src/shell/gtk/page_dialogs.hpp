#pragma once
// The page's own dialogs (alert, confirm, prompt). Alerts and confirmations
// are the program's dialogs: a modal dialog over the window with the
// window's title and buttons in the page's language, the page's text as it
// is. Other kinds the web view shows as usual. The host keeps hold of the
// open one so that it can answer it as cancelled: a lock must not wait for a
// dialog that holds the page's script.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace veilora::shell::gtk {

class PageDialogs {
 public:
  struct Texts {
    std::string title;
    std::string ok;
    std::string cancel;
  };

  PageDialogs() = default;
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;
  ~PageDialogs();

  // Keeps hold of every dialog `view` opens, and shows alerts and
  // confirmations itself with `texts`.
  void attach(WebKitWebView* view, Texts texts);

  // Answers an open dialog as cancelled and lets go of the view; before the
  // view goes.
  void detach();

  // Answers the open dialog as cancelled (no, or no text), so the page's
  // script runs on, and takes it off the screen. Nothing when none is open.
  void dismiss();

 private:
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static void on_response(GtkDialog* shown, gint response, gpointer self);
  void show_own(WebKitScriptDialog* dialog);
  // Gives the page the answer to the held dialog and closes what shows it.
  void answer(bool confirmed);
  void remove_shown_dialogs();

  WebKitWebView* view_ = nullptr;
  Texts texts_;
  WebKitScriptDialog* held_ = nullptr;  // the last one opened; answering twice does nothing
  GtkWidget* shown_ = nullptr;          // the program's own dialog for it, if it is one
};

}  // namespace veilora::shell::gtk
