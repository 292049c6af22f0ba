// The main window's web view: the Edge WebView2 runtime (webview2_host.hpp).
// When no runtime serves this user, or the web view cannot be made, the user
// is told so (the missing-runtime dialog) and the window is not made.
#include <windows.h>

#include "content.hpp"
#include "missing_runtime.hpp"
#include "shell/ipc.hpp"
#include "webview2_host.hpp"
#include "wide.hpp"
#include "win32_app.hpp"

namespace veilora::shell::win32 {
namespace {

// A start that ends in the missing-runtime dialog leaves no folder behind:
// the profile folder and the data folder around it go, when they are empty
// (RemoveDirectoryW takes nothing else).
void remove_empty_profile(const std::wstring& profile) {
  if (profile.empty()) return;
  RemoveDirectoryW(profile.c_str());
  const auto slash = profile.find_last_of(L"\\/");
  if (slash != std::wstring::npos && slash > 0) RemoveDirectoryW(profile.substr(0, slash).c_str());
}

class WebViewContent final : public Content {
 public:
  explicit WebViewContent(std::unique_ptr<WebView2Host> host) : host_(std::move(host)) {}
  void set_bounds(const RECT& client) override { host_->resize(client); }
  void take_focus() override { host_->focus(); }
  void set_visible(bool visible) override { host_->set_visible(visible); }
  void parent_moved() override { host_->parent_moved(); }
  Status eval(const std::string& script) override { return host_->eval(script); }
  Status eval_then(const std::string& script, std::function<void()> done, shell::App& app) override {
    return host_->eval_then(script, std::move(done), app);
  }
  Status after_scripts(std::function<void()> done, shell::App& app) override {
    return host_->eval_then("0;", std::move(done), app);
  }
  Status dismiss_page_dialog() override { return host_->dismiss_dialog(); }

 private:
  std::unique_ptr<WebView2Host> host_;
};

}  // namespace

Status Content::eval_then(const std::string& script, std::function<void()> done, shell::App& app) {
  Status status = eval(script);
  if (status) app.post(std::move(done));
  return status;
}

Status Content::after_scripts(std::function<void()> done, shell::App& app) {
  app.post(std::move(done));
  return {};
}

Result<std::unique_ptr<Content>> create_web_content(Win32App& app, HWND parent,
                                                    const shell::WindowConfig& config) {
  WebViewSetup setup;
  setup.parent = parent;
  // Start-up also put it in WEBVIEW2_USER_DATA_FOLDER, which the runtime reads.
  setup.user_data_folder = widen(app.context().profile_folder);
  setup.origin = app.context().origin;
  setup.start_path = config.url;
  setup.api_global = app.context().api_global;
  setup.token = app.ipc_token();
  setup.document_scripts = config.init_scripts;
  setup.page = app.context().page;
  setup.dispatch = [&app](const shell::Invocation& call, std::string_view document_origin) {
    return shell::dispatch_invocation(app, app.registrations().command_handler, call, app.context().origin,
                                      app.ipc_token(), document_origin);
  };
  setup.dialog_title = widen(config.title);
  setup.post = [&app](std::function<void()> task) { app.post(std::move(task)); };
  setup.dialog_ok_text = widen(config.dialog_ok_text);
  setup.dialog_cancel_text = widen(config.dialog_cancel_text);
  const std::wstring setup_folder = setup.user_data_folder;
  WebViewFailure failure;
  auto host = WebView2Host::create(std::move(setup), system_runtime_platform(), &failure);
  if (!host) {
    // No owner: the main window is not shown yet, and the dialog needs its
    // own taskbar button to be found.
    show_missing_runtime_dialog(nullptr, failure.too_old);
    remove_empty_profile(setup_folder);
    if (!failure.no_runtime) return make_error(failure.message);
    std::string error = MISSING_RUNTIME_ERROR;
    if (!failure.message.empty()) error += ": " + failure.message;
    return make_error(error);
  }
  return std::unique_ptr<Content>(new WebViewContent(std::move(host)));
}

}  // namespace veilora::shell::win32
