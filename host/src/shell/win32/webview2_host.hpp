#pragma once
// The main window's web view: an Edge WebView2 controller in a parent
// window, showing the program's page from its own origin.
//
// Everything runs on the UI thread, in COM's single-threaded apartment: the
// runtime calls every completion and event handler from that thread's
// message loop.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com.hpp"
#include "shell/navigation.hpp"
#include "shell/renderer_restarts.hpp"
#include "page_dialogs.hpp"
#include "result.hpp"
#include "shell/shell.hpp"
#include "webview2_api.hpp"
#include "ui_timer.hpp"
#include "webview2_loader.hpp"
#include "shell/web_messages.hpp"

namespace veilora::shell::win32 {

struct WebViewSetup {
  HWND parent = nullptr;                      // the window the view fills
  std::wstring user_data_folder;              // the profile; empty: the runtime's default
  shell::Origin origin;                       // the program's own origin
  std::string start_path;                     // relative to the origin, e.g. "index.html"
  std::string api_global;                     // the page-side API object's global
  std::string token;                          // proves a call came through that object
  std::vector<std::string> document_scripts;  // after the API object, top frame only, in order
  shell::PageHandler page;                    // answers every request of the origin
  InvocationDispatch dispatch;                // runs (or refuses) the page's calls
  std::wstring dialog_title;                  // title of the page's confirmation dialogs
  // Runs a task on the UI thread once the runtime's handler has returned
  // (the runtime expects its handlers back promptly): the app's post.
  std::function<void(std::function<void()>)> post;
  std::wstring dialog_ok_text = L"OK";  // their buttons
  std::wstring dialog_cancel_text = L"Cancel";
  // Where the one-line reports of a reload go; standard error when empty.
  std::function<void(const std::string&)> report;
};

// Why creating the web view failed.
struct WebViewFailure {
  bool no_runtime = false;  // nothing found or nothing usable: the missing-runtime path
  bool too_old = false;     // a runtime was found, but too old
  std::string message;      // what failed; empty when no runtime was found at all
};

class WebView2Host {
 public:
  // Finds the runtime, creates the environment, the controller and the web
  // view, sets it up (settings, events, scripts, in that order) and starts
  // loading the page. Waits for the runtime's answers in a message loop of
  // its own, so a failure is known when this returns.
  static std::unique_ptr<WebView2Host> create(WebViewSetup setup, RuntimePlatform& platform,
                                              WebViewFailure* failure);

  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;
  ~WebView2Host();

  // The view fills `client` (the parent's client rectangle).
  void resize(const RECT& client);
  // The parent got the keyboard focus: the page takes it.
  void focus();
  // The parent is shown (true), or hidden or minimized: the runtime may
  // lower the page's priority and memory while it is not seen. Scripts still
  // run meanwhile.
  void set_visible(bool visible);
  // The parent moved on the screen (the view's pop-ups and input follow it).
  void parent_moved();
  // Runs `script` in the top document; fire and forget. While the page's
  // confirmation dialog is open, the dialog is answered "cancel" first.
  Status eval(const std::string& script);
  // eval, then `done` once the runtime reports the script run (or failed to
  // run it); a script that waits behind a page dialog calls it from the loop.
  Status eval_then(const std::string& script, std::function<void()> done, shell::App& app);
  // Answers the page's open dialog "cancel"; nothing when none is open.
  // The answer reaches the page from the dialog's own loop, so a script
  // evaluated meanwhile still waits for it (see eval).
  Status dismiss_dialog();
  // Removes the handlers and closes the controller; releases the runtime's
  // objects. Called by the destructor too.
  void close();

  // For tests: whether the page's confirmation dialog is open.
  bool dialog_open() const { return dialogs_.open(); }

 private:
  explicit WebView2Host(WebViewSetup setup);

  bool build(RuntimePlatform& platform, WebViewFailure* failure);
  bool start_environment(WebViewFailure* failure);
  bool wait(const bool& done, const char* what, WebViewFailure* failure);
  HRESULT set_up_view();
  HRESULT fail(const char* what, HRESULT result);
  // The one way the page is loaded: the navigation gate admits this load.
  HRESULT load_page();
  void reload_after_renderer_end(const char* why);
  void watch_browser_process();
  void on_browser_process_exited();
  void rebuild_when_browser_is_gone();
  void rebuild_after_browser_exit();
  void write_report(const std::string& line) const;
  void release_view();

  HRESULT on_navigation_starting(webview2::ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_frame_navigation_starting(webview2::ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(webview2::ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_resource_requested(webview2::ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_web_message(webview2::ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_script_dialog(webview2::ICoreWebView2ScriptDialogOpeningEventArgs* args);
  HRESULT on_process_failed(webview2::ICoreWebView2ProcessFailedEventArgs* args);

  HRESULT execute(const std::wstring& script);

  WebViewSetup setup_;
  LoadedRuntime runtime_;
  Ref<webview2::ICoreWebView2Environment> environment_;
  Ref<webview2::ICoreWebView2Controller> controller_;
  Ref<webview2::ICoreWebView2> view_;

  struct Subscription {
    HRESULT (STDMETHODCALLTYPE webview2::ICoreWebView2::*remove)(webview2::EventToken);
    webview2::EventToken token;
  };
  std::vector<Subscription> subscriptions_;

  // While create() waits: the page was requested, or creation failed.
  std::function<void()> ready_hook_;
  std::function<void(std::string)> failed_hook_;
  bool failure_seen_ = false;

  NavigationGate navigation_;
  RendererRestarts restarts_;
  OneShotTimer reload_timer_;  // the page loads again after its renderer ended
  bool visible_ = true;

  // After the browser process failed: the new environment is built once
  // every process of the old one is gone, or after a bounded wait.
  Ref<webview2::ICoreWebView2Environment5> watched_environment_;
  webview2::EventToken browser_exit_token_{};
  bool browser_failed_ = false;
  bool browser_gone_ = false;
  OneShotTimer rebuild_timer_;

  PageDialogs dialogs_;
  bool closed_ = false;
  bool com_entered_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veilora::shell::win32
