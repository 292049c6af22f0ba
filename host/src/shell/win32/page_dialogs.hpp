#pragma once
// The page's own dialogs (alert, confirm; a prompt is answered as cancelled).
// The host shows them itself, as a task dialog over the window, and keeps
// hold of the open one so that it can answer it as cancelled: a lock must
// not wait for a dialog that holds the page's script.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com.hpp"
#include "result.hpp"
#include "webview2_api.hpp"

namespace veilora::shell::win32 {

class PageDialogs {
 public:
  // `post` runs a task after the runtime's handler has returned; `run` runs
  // a script in the page.
  using Post = std::function<void(std::function<void()>)>;
  using Run = std::function<void(const std::wstring& script)>;

  // The dialog's title and its buttons' texts.
  struct Texts {
    std::wstring title;
    std::wstring ok;
    std::wstring cancel;
  };

  PageDialogs(HWND parent, Texts texts, Post post, Run run);
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;
  ~PageDialogs() { close(); }

  // The runtime's ScriptDialogOpening event: the dialog is shown once the
  // handler has returned.
  HRESULT on_script_dialog(webview2::ICoreWebView2ScriptDialogOpeningEventArgs* args);

  // A dialog is open, or about to be shown.
  bool open() const { return window_ != nullptr || pending_; }

  // Answers the open dialog as cancelled (no), so the page's script runs on.
  // Nothing when none is open.
  Status dismiss();

  // Runs `script` once the open dialog is answered.
  void after_answer(std::wstring script);

  // Answers an open dialog as cancelled and drops the scripts waiting for
  // it; no dialog is shown from then on.
  void close();

 private:
  void show(Ref<webview2::ICoreWebView2ScriptDialogOpeningEventArgs> args,
            Ref<webview2::ICoreWebView2Deferral> deferral);
  static HRESULT CALLBACK callback(HWND hwnd, UINT msg, WPARAM, LPARAM, LONG_PTR self);

  HWND parent_;
  Texts texts_;
  Post post_;
  Run run_;

  HWND window_ = nullptr;
  int cancel_button_ = IDCANCEL;
  bool pending_ = false;    // posted, not shown yet
  bool cancelled_ = false;  // a lock came while it was open
  bool closed_ = false;
  std::vector<std::wstring> after_;  // scripts to run once it is answered
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veilora::shell::win32
