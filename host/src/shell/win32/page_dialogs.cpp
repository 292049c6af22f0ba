#include "page_dialogs.hpp"

#include <commctrl.h>

#include <utility>

namespace veilora::shell::win32 {

using namespace webview2;

PageDialogs::PageDialogs(HWND parent, Texts texts, Post post, Run run)
    : parent_(parent), texts_(std::move(texts)), post_(std::move(post)), run_(std::move(run)) {}

HRESULT PageDialogs::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  ScriptDialogKind kind = script_dialog_alert;
  args->get_Kind(&kind);
  if (kind != script_dialog_alert && kind != script_dialog_confirm) return S_OK;  // answered "cancel"
  Ref<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return S_OK;
  pending_ = true;
  cancelled_ = false;
  auto keep = Ref<ICoreWebView2ScriptDialogOpeningEventArgs>::share(args);
  std::weak_ptr<bool> alive = alive_;
  post_([this, alive, keep, deferral] {
    if (alive.expired()) {
      deferral->Complete();
      return;
    }
    show(keep, deferral);
  });
  return S_OK;
}

void PageDialogs::show(Ref<ICoreWebView2ScriptDialogOpeningEventArgs> args,
                       Ref<ICoreWebView2Deferral> deferral) {
  ScriptDialogKind kind = script_dialog_alert;
  args->get_Kind(&kind);
  TaskString message;
  args->get_Message(message.put());
  int button = IDCANCEL;
  if (!cancelled_ && !closed_) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = parent_;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    // The buttons in the page's language, not the system's.
    const TASKDIALOG_BUTTON buttons[] = {{IDOK, texts_.ok.c_str()}, {IDCANCEL, texts_.cancel.c_str()}};
    config.pButtons = buttons;
    config.cButtons = kind == script_dialog_confirm ? 2 : 1;
    config.nDefaultButton = IDOK;
    config.pszWindowTitle = texts_.title.c_str();
    config.pszContent = message.get();
    config.pfCallback = &PageDialogs::callback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    cancel_button_ = kind == script_dialog_confirm ? IDCANCEL : IDOK;
    std::weak_ptr<bool> alive = alive_;
    if (FAILED(TaskDialogIndirect(&config, &button, nullptr, nullptr))) button = IDCANCEL;
    if (alive.expired()) {  // the host was closed while the dialog was open
      deferral->Complete();
      return;
    }
  }
  window_ = nullptr;
  pending_ = false;
  if (kind == script_dialog_confirm && button == IDOK && !cancelled_) args->Accept();
  deferral->Complete();
  cancelled_ = false;
  // A lock that came while the dialog was open runs now, after the answer.
  auto scripts = std::move(after_);
  after_.clear();
  for (const auto& script : scripts) run_(script);
}

HRESULT CALLBACK PageDialogs::callback(HWND hwnd, UINT msg, WPARAM, LPARAM, LONG_PTR self) {
  auto* dialogs = reinterpret_cast<PageDialogs*>(self);
  if (msg == TDN_CREATED) {
    dialogs->window_ = hwnd;
    // A lock asked for before the dialog appeared.
    if (dialogs->cancelled_) PostMessageW(hwnd, TDM_CLICK_BUTTON, dialogs->cancel_button_, 0);
  } else if (msg == TDN_DESTROYED) {
    dialogs->window_ = nullptr;
  }
  return S_OK;
}

Status PageDialogs::dismiss() {
  if (!open()) return {};
  cancelled_ = true;
  if (window_) PostMessageW(window_, TDM_CLICK_BUTTON, cancel_button_, 0);
  return {};
}

void PageDialogs::after_answer(std::wstring script) {
  after_.push_back(std::move(script));
}

void PageDialogs::close() {
  if (closed_) return;
  closed_ = true;
  if (window_) {
    cancelled_ = true;
    SendMessageW(window_, TDM_CLICK_BUTTON, cancel_button_, 0);
  }
  after_.clear();
  *alive_ = false;
  alive_ = std::make_shared<bool>(false);
}

}  // namespace veilora::shell::win32
