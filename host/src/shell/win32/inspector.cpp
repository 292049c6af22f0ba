#if VEILORA_INSPECT
// Before windows.h, which would bring the old socket header.
#include <winsock2.h>
#include <ws2tcpip.h>
#endif

#include "inspector.hpp"

#if VEILORA_INSPECT

#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hotkeys.hpp"
#include "shell/ipc.hpp"
#include "text.hpp"
#include "wide.hpp"
#include "win32_app.hpp"
#include "win32_tray.hpp"
#include "win32_window.hpp"

namespace veilora::shell::win32 {
namespace {

using nlohmann::json;

std::mutex evals_mutex;
std::vector<std::string> evals;
// What eval_then waits to call, while the stand-in holds its answers back
// (VEILORA_STAND_IN_HOLDS_ANSWERS=1) until "answer_evals"; UI thread only.
std::deque<std::function<void()>> held_answers;

std::string environment(const wchar_t* name) {
  wchar_t buffer[1024];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
  return n > 0 && n < 1024 ? narrow_replacing(std::wstring_view(buffer, n)) : std::string();
}

std::string window_title(HWND hwnd) {
  wchar_t title[256] = L"";
  if (hwnd) GetWindowTextW(hwnd, title, 256);
  return narrow_replacing(title);
}

json rect_json(const RECT& r);

json menu_tree(HMENU menu) {
  json items = json::array();
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 255;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    json item{{"text", narrow(text).value_or("")},
              {"checked", (info.fState & MFS_CHECKED) != 0},
              {"radio", (info.fType & MFT_RADIOCHECK) != 0}};
    RECT rect{};
    item["rect"] = GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &rect) ? rect_json(rect) : json();
    if (info.hSubMenu) item["children"] = menu_tree(info.hSubMenu);
    items.push_back(std::move(item));
  }
  return items;
}

json rect_json(const RECT& r) {
  return json::array({r.left, r.top, r.right, r.bottom});
}

class StandIn final : public Content {
 public:
  explicit StandIn(HWND parent) {
    child_ = CreateWindowExW(0, L"STATIC", L"stand-in web view", WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 0,
                             0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~StandIn() override {
    if (child_) DestroyWindow(child_);
  }
  void set_bounds(const RECT& client) override {
    bounds_ = client;
    if (child_) {
      MoveWindow(child_, client.left, client.top, client.right - client.left, client.bottom - client.top,
                 TRUE);
    }
  }
  Status eval(const std::string& script) override {
    std::lock_guard lock(evals_mutex);
    evals.push_back(script);
    return {};
  }
  Status eval_then(const std::string& script, std::function<void()> done, shell::App& app) override {
    (void)eval(script);
    if (environment(L"VEILORA_STAND_IN_HOLDS_ANSWERS") == "1") {
      held_answers.push_back(std::move(done));
    } else {
      app.post(std::move(done));
    }
    return {};
  }
  // The stand-in shows no page, so no page dialog either.
  Status dismiss_page_dialog() override { return {}; }

 private:
  HWND child_ = nullptr;
  RECT bounds_{};
};

json window_facts(Win32App& app) {
  auto* window = dynamic_cast<Win32Window*>(app.find_window("main"));
  if (!window || !window->hwnd()) throw std::runtime_error("no main window");
  HWND hwnd = window->hwnd();
  RECT outer{}, client{};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  MONITORINFO primary{};
  primary.cbSize = sizeof primary;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary);
  MINMAXINFO limits{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(hwnd, &placement);
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  const LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  return json{
      {"hwnd", reinterpret_cast<std::uintptr_t>(hwnd)},
      {"window", rect_json(outer)},
      {"client", rect_json(client)},
      {"work", rect_json(primary.rcWork)},
      {"monitor", rect_json(primary.rcMonitor)},
      {"dpi", window_dpi(hwnd)},
      {"min_track", json::array({limits.ptMinTrackSize.x, limits.ptMinTrackSize.y})},
      {"visible", IsWindowVisible(hwnd) != FALSE},
      {"iconic", IsIconic(hwnd) != FALSE},
      {"zoomed", IsZoomed(hwnd) != FALSE},
      {"foreground", GetForegroundWindow() == hwnd},
      {"foreground_title", window_title(GetForegroundWindow())},
      {"topmost", (ex_style & WS_EX_TOPMOST) != 0},
      {"framed", (style & (WS_CAPTION | WS_THICKFRAME)) == (WS_CAPTION | WS_THICKFRAME)},
      {"normal_position", rect_json(placement.rcNormalPosition)},
  };
}

json handle_request(Win32App& app, const json& request) {
  const std::string op = request.value("op", "");
  if (op == "invoke") {
    shell::CommandCall call;
    call.name = request.value("name", "");
    call.args = request.value("args", json::object());
    const shell::CommandHandler& handler = app.registrations().command_handler;
    if (!handler) throw std::runtime_error("no command handler");
    shell::CommandAnswer answer = handler(app, call);
    return json{{"ok", answer.ok}, {"value", answer.value}};
  }
  if (op == "window") return window_facts(app);
  if (op == "menu") {
    const Tray* tray = app.tray();
    if (!tray) throw std::runtime_error("no tray");
    json items = json::array();
    for (int i = 0;; ++i) {
      auto rect = tray->menu_item_rect(i);
      if (!rect) break;
      items.push_back(rect_json(*rect));
    }
    return items;
  }
  if (op == "menu_tree") {
    // Each item's text, marks and place on the screen (while it is shown),
    // submenus within.
    const Tray* tray = app.tray();
    if (!tray) throw std::runtime_error("no tray");
    return menu_tree(tray->menu());
  }
  if (op == "drop_tray_icon") {
    // What a crashing Explorer does to every icon.
    const Tray* tray = app.tray();
    if (!tray) throw std::runtime_error("no tray");
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = tray->window();
    data.uID = Tray::ICON_ID;
    return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
  }
  if (op == "announce_taskbar") {
    // What a newly started Explorer tells every top-level window.
    return PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) != FALSE;
  }
  if (op == "hotkeys") {
    const Hotkeys* hotkeys = app.hotkeys();
    if (!hotkeys) throw std::runtime_error("no hotkey facility");
    const Hotkeys::Tally& tally = hotkeys->tally();
    return json{{"presses", tally.presses},
                {"repeats_dropped", tally.repeats_dropped},
                {"seen_held", tally.seen_held}};
  }
  if (op == "answer_evals") {
    // The page's answers to what eval_then ran, in order.
    std::deque<std::function<void()>> answers;
    answers.swap(held_answers);
    for (auto& done : answers) done();
    return answers.size();
  }
  if (op == "evals") {
    std::lock_guard lock(evals_mutex);
    return evals;
  }
  throw std::runtime_error("unknown op '" + op + "'");
}

class SocketInspector final : public Inspector {
 public:
  SocketInspector(Win32App& app, SOCKET listener) : app_(app), listener_(listener) {
    thread_ = std::thread([this] { serve(); });
  }
  ~SocketInspector() override {
    stopping_ = true;
    closesocket(listener_);
    if (thread_.joinable()) thread_.join();
    WSACleanup();
  }

 private:
  void serve() {
    while (!stopping_) {
      SOCKET peer = accept(listener_, nullptr, nullptr);
      if (peer == INVALID_SOCKET) break;
      std::string line;
      char c = 0;
      while (recv(peer, &c, 1, 0) == 1 && c != '\n') line += c;
      std::string answer;
      try {
        const json request = json::parse(line);
        auto done = std::make_shared<std::promise<std::string>>();
        auto result = done->get_future();
        app_.post([this, request, done] {
          try {
            done->set_value(
                shell::encode_answer(shell::CommandAnswer::success(handle_request(app_, request))));
          } catch (const std::exception& e) {
            done->set_value(shell::encode_answer(shell::CommandAnswer::failure(e.what())));
          }
        });
        answer = result.get();
      } catch (const std::exception& e) {
        answer = shell::encode_answer(shell::CommandAnswer::failure(e.what()));
      }
      answer += "\n";
      send(peer, answer.data(), static_cast<int>(answer.size()), 0);
      shutdown(peer, SD_SEND);
      closesocket(peer);
    }
  }

  Win32App& app_;
  SOCKET listener_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Inspector> Inspector::create(Win32App& app) {
  const std::string port_file = environment(L"VEILORA_INSPECT_PORT_FILE");
  if (port_file.empty()) return nullptr;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return nullptr;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof address;
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    WSACleanup();
    return nullptr;
  }
  // Written whole under another name first, so a reader never sees half.
  const std::wstring target = widen(port_file);
  const std::wstring partial = target + L".partial";
  {
    std::ofstream out(partial.c_str(), std::ios::trunc);
    out << ntohs(address.sin_port) << "\n";
  }
  MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
  return std::make_unique<SocketInspector>(app, listener);
}

std::unique_ptr<Content> stand_in_content(Win32App&, HWND parent) {
  if (environment(L"VEILORA_STAND_IN_WEB_VIEW") != "1") return nullptr;
  return std::make_unique<StandIn>(parent);
}

}  // namespace veilora::shell::win32

#else

namespace veilora::shell::win32 {

std::unique_ptr<Inspector> Inspector::create(Win32App&) {
  return nullptr;
}
std::unique_ptr<Content> stand_in_content(Win32App&, HWND) {
  return nullptr;
}

}  // namespace veilora::shell::win32

#endif
