#pragma once
// The desktop web-view shell: the narrow interface the program's units use.
// A backend (gtk/, win32/) implements App, Window, Runner and Builder::build;
// the units include only this header, so they build for every platform and
// run in unit tests against a recording shell.
//
// Threads. The UI thread is the one that calls Builder::build and
// Runner::run. Members of App and Window are called on it and nowhere else,
// except App::post and App::on_ui_thread, which any thread may call: a
// backend's own thread (the test build's inspection channel) hands its work
// to the UI thread that way. Every
// handler handed to the shell (hand-off callback, command handler, set-up
// hook, window-event, tray, menu and shortcut handlers) is called on the UI
// thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../result.hpp"

namespace veilora::shell {

// ---------------------------------------------------------------- images

// 8-bit RGBA, straight alpha, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// One icon at several square sizes, smallest first.
struct Icon {
  std::vector<Image> images;

  bool empty() const { return images.empty(); }
  // The smallest image at least `size` pixels wide, else the largest.
  const Image* best(int size) const {
    const Image* pick = nullptr;
    for (const auto& image : images) {
      pick = &image;
      if (image.width >= size) break;
    }
    return pick;
  }
};

// ---------------------------------------------------------------- context

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
};

// The page origin of the program's own: scheme://host.
struct Origin {
  std::string scheme;
  std::string host;
  std::string str() const { return scheme + "://" + host; }
};

struct PageRequest {
  std::string path;              // "/", "/index.html", ... (no query, no fragment)
  std::string requester_origin;  // origin of the document that asked
};

struct PageResponse {
  int status = 404;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers every request for the program's origin.
using PageHandler = std::function<PageResponse(const PageRequest&)>;

// Fixed at build time, handed to Builder::build.
struct AppContext {
  Identity identity;
  Origin origin;
  PageHandler page;
  Icon default_icon;  // may be empty: the program then has no default icon
  // The web view's profile folder (local storage, and with it the stored PIN
  // hash). The backend creates it owner-only before the first web view and
  // fails that window's creation when it cannot. Empty: the engine's default.
  std::string profile_folder;
  // Name of the page-side API object the shell puts on every page's global
  // object; it carries core.invoke and invoke.
  std::string api_global;
};

// ---------------------------------------------------------------- monitors

// A rectangle in the desktop's coordinates (the ones window positions use).
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Rect&) const = default;
};

struct Monitor {
  Rect area;
  bool primary = false;

  bool operator==(const Monitor&) const = default;
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  bool operator==(const Rgb&) const = default;
};

// ---------------------------------------------------------------- windows

struct WindowConfig {
  std::string label;
  std::string title;
  std::string url;  // relative to the program's origin, e.g. "index.html"
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  bool center = true;
  // The page's own alert and confirmation dialogs are the program's: titled
  // with the window's title, their buttons with these texts.
  std::string dialog_ok_text = "OK";
  std::string dialog_cancel_text = "Cancel";
  // Run in the top frame at document start of every load, after the page-side
  // API object exists and before any script of the page.
  std::vector<std::string> init_scripts;
  // 0: shown when created. Otherwise created hidden, for the first show() to
  // map; a window nothing has shown within this many milliseconds shows itself.
  int hidden_until_shown_ms = 0;
};

// Which windows cover_until_painted covers: any, or only one not in view
// (hidden, minimized, on another desktop), whose next show would otherwise
// bring back whatever its page last drew, or nothing drawn at all.
enum class CoverScope { Always, OutOfView };

// What the window manager reports of a window, read back from it. A window
// that is hidden, or that the window manager has let go of, is not shown; a
// minimized one still is.
struct WindowStates {
  bool shown = false;
  bool minimized = false;
  bool always_on_top = false;
  bool fullscreen = false;
  bool skip_taskbar = false;
  bool all_desktops = false;
  // What another program can do to a shown window without changing a state
  // above; a backend that cannot tell leaves them false.
  // The program shows the window, but it is out of view: unmapped or
  // withdrawn behind the program's back (shown stays true).
  bool withdrawn = false;
  // The keyboard focus is in a window of another program.
  bool focus_elsewhere = false;
  // A window of another program is stacked above this one where they overlap.
  bool covered = false;

  bool operator==(const WindowStates&) const = default;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  // Each operation reports success or failure; callers decide what to drop.
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_fullscreen(bool on) = 0;  // placement saved once, restored exactly
  virtual Status set_skip_taskbar(bool on) = 0;
  virtual Status show() = 0;                           // a visible or minimized window is unchanged
  virtual Status hide() = 0;                           // keeps every other state
  virtual Status unminimize() = 0;                     // only acts on a minimized window
  virtual Status minimize() = 0;                       // iconifies a shown window; it keeps its taskbar entry
  virtual Status focus() = 0;                          // only a visible, unminimized, inactive window
  virtual Status raise() = 0;                          // above every window of its layer, without focus
  virtual Status set_all_desktops(bool on) = 0;        // on: shown on every desktop (workspace) there is
  virtual Status move_to_current_desktop() = 0;        // a window on another desktop comes to the one in view
  virtual Status eval(const std::string& script) = 0;  // fire and forget, top frame
  // Answers a dialog the page has open (alert, confirm, prompt) as cancelled
  // and closes it, so the page's script runs on; nothing when none is open.
  virtual Status dismiss_page_dialog() = 0;
  // The area of the monitor nearest the window; nothing when it cannot be told.
  virtual std::optional<Rect> monitor_area() const = 0;
  // The monitor full screen covers from now on: a full-screen window moves
  // there at once, any other goes there at its next full screen. Leaving
  // full screen forgets it (full screen then takes the nearest monitor again).
  virtual Status set_fullscreen_monitor(const Rect& area) = 0;
  // Runs `script` like eval, then calls `done` on the UI thread once the page
  // has run it (failed or not) and what it set off at once, so that messages
  // the script made the page send have been handled. Not called when the
  // window goes first.
  virtual Status eval_then(const std::string& script, std::function<void()> done) = 0;
  // Paints `colour` over the whole window, before anything of its page and in
  // place of whatever it last drew, until the page has drawn a frame at the
  // window's size, full screen included while it is asked for; then shows the
  // page again. A cover left up a few seconds after the window came into view
  // is lifted all the same, so nothing keeps the page out of sight for good.
  // A cover asked for while one is up takes its colour and waits anew.
  virtual Status cover_until_painted(Rgb colour, CoverScope scope) = 0;
  // Calls `done` on the UI thread once the window has put on the screen what
  // it shows now; at once where the backend cannot tell.
  virtual void when_painted(std::function<void()> done) {
    const auto call = std::move(done);
    call();
  }
};

// CloseRequested: the close button, Alt+F4 or the taskbar's Close.
// StatesChanged: the window manager changed one of the window's WindowStates
// (another program may ask it to, the user may through its menus and keys),
// or the window was shown or let go of. The lock keeper needs it to put back
// at once what the lock asks for; the backend reports it, and decides nothing.
// WindowManagerChanged: another window manager took over the screen, or the
// last one went away; it knows nothing of what was asked of the one before.
// Sent with the states as they are now.
enum class WindowEventKind { CloseRequested, StatesChanged, WindowManagerChanged };

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind, WindowStates states = {}) : kind_(kind), states_(states) {}
  WindowEventKind kind() const { return kind_; }
  // Only meaningful for StatesChanged and WindowManagerChanged: the states as they are now.
  const WindowStates& states() const { return states_; }
  // Only meaningful for CloseRequested: keeps the window alive.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  WindowEventKind kind_;
  WindowStates states_;
  bool close_prevented_ = false;
};

// ---------------------------------------------------------------- covers

// A window of the program's own without content, painted in one colour over
// one monitor: undecorated, full screen there, on top, on every desktop, off
// the taskbar. It never takes the keyboard focus, and a click on it reaches
// no other window. Destroying the object takes the window down.
class Cover {
 public:
  virtual ~Cover() = default;
  virtual const Rect& area() const = 0;
  virtual Status set_colour(Rgb colour) = 0;
  // Asks the window manager again for what a cover is: shown, on top, full
  // screen, on every desktop, off the taskbar.
  virtual Status cover_again() = 0;
};

// A cover's states as the window manager reports them, on every change (the
// same readings as a window's StatesChanged).
using CoverStatesHandler = std::function<void(Cover&, const WindowStates&)>;

// ---------------------------------------------------------------- commands

struct CommandCall {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
};

// A JSON success value or a JSON error value.
struct CommandAnswer {
  bool ok = true;
  nlohmann::json value;

  static CommandAnswer success(nlohmann::json v = nullptr) { return {true, std::move(v)}; }
  static CommandAnswer failure(std::string message) { return {false, std::move(message)}; }
};

class App;

using CommandHandler = std::function<CommandAnswer(App&, const CommandCall&)>;

// ---------------------------------------------------------------- tray

// Check and radio items show `checked`; a radio item is one of the radio
// items beside it in the same menu. A submenu opens `children`.
enum class MenuItemKind { Plain, Check, Radio, Submenu };

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  MenuItemKind kind = MenuItemKind::Plain;
  bool checked = false;
  std::vector<MenuItem> children = {};
};

struct Menu {
  std::vector<MenuItem> items;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

struct TrayEvent {
  enum class Kind { Click, DoubleClick };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayConfig {
  Icon icon;
  Menu menu;
  std::string tooltip;
  bool menu_on_left_click = true;
  std::function<void(App&, const std::string& item_id)> on_menu;
  std::function<void(App&, const TrayEvent&)> on_tray;
  // Told whenever it changes whether a notification area shows the icon;
  // until the first call it does not.
  std::function<void(App&, bool shown)> on_shown;
};

// ---------------------------------------------------------------- hotkeys

// Unavailable: the desktop does not deliver the shortcut after all (a
// desktop service that binds shortcuts refused it, or is gone); `reason`
// says why. Reported at most once; no press follows from that source.
enum class ShortcutState { Pressed, Released, Unavailable };

struct ShortcutEvent {
  std::uint32_t id = 0;
  ShortcutState state = ShortcutState::Pressed;
  std::string reason = {};  // Unavailable only
};

// What a desktop that binds shortcuts itself (and may ask the user first)
// is told of one: a stable name and a text for the user.
struct ShortcutInfo {
  std::string name;
  std::string description;
};

using ShortcutHandler = std::function<void(App&, const std::string& shortcut, const ShortcutEvent&)>;

// ---------------------------------------------------------------- the user away

// The system is about to sleep. The backend holds the sleep back (where the
// system lets it) until `ready` is called or its own deadline has passed,
// whichever comes first; `ready` may be called at once, later, or more than
// once, on the UI thread.
using SleepHandler = std::function<void(App&, std::function<void()> ready)>;

struct SystemEvents {
  SleepHandler on_sleep;
  // The system locked this session (its own lock screen comes up).
  std::function<void(App&)> on_session_lock;
};

// ---------------------------------------------------------------- the app

using HandoffCallback =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;
using SetupHook = std::function<Status(App&)>;
// A later copy asked the running one to lock.
using LockRequestCallback = std::function<void(App&)>;

// What a later copy asks of the running one.
enum class HandoffRequest { Show, Lock };
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

class App {
 public:
  virtual ~App() = default;

  virtual Window* find_window(std::string_view label) = 0;
  virtual Result<Window*> create_window(const WindowConfig& config) = 0;

  virtual const Icon& default_icon() const = 0;
  // The icon stays until the process ends.
  virtual Status build_tray(TrayConfig config) = 0;
  // The handler is called for every event of the shortcut from then on. A
  // desktop that answers later may still report it Unavailable.
  virtual Status register_shortcut(const std::string& accelerator, const ShortcutInfo& info,
                                   ShortcutHandler handler) = 0;

  // Runs `task` on the UI thread later; tasks posted from one thread run in
  // the order posted.
  virtual void post(std::function<void()> task) = 0;
  virtual bool on_ui_thread() const = 0;

  // Ends the event loop; the process then ends with `code`. Cannot be cancelled.
  virtual void exit(int code) = 0;

  // The monitors as the system has them now; empty when it cannot tell.
  virtual std::vector<Monitor> monitors() = 0;
  // `handler` runs on the UI thread after monitors came, went or moved (a
  // burst of changes may give one call).
  virtual Status watch_monitors(std::function<void(App&)> handler) = 0;
  // A cover over `area`, shown at once; `on_states` hears its states.
  virtual Result<std::unique_ptr<Cover>> create_cover(const Rect& area, Rgb colour,
                                                      CoverStatesHandler on_states) = 0;
  // The web view paints its pages in software: effects that need layers
  // composited (a backdrop blur) are not drawn.
  virtual bool paints_in_software() const { return false; }
  // The tray's menu from now on (same ids, new checks); after build_tray.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual Status set_tray_menu(Menu /*menu*/) { return make_error("the tray menu cannot change here"); }

  // Sleep and session-lock events from then on. An error says why none will
  // come (no system bus, no login manager); it is the caller's to report.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual Status watch_system(SystemEvents /*events*/) { return make_error("no system events here"); }

  // `on_idle` once each time the user has given no input for `after`; a zero
  // `after` stops it. Replaces what was asked before.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual Status watch_idle(std::chrono::milliseconds /*after*/, std::function<void(App&)> /*on_idle*/) {
    return make_error("no idle time here");
  }

  // Whether the program starts at login, as the system will do it (an entry
  // the user turned off reads as off); and turning it on or off.
  virtual Result<bool> login_start() { return make_error("no login start here"); }
  virtual Status set_login_start(bool /*on*/) { return make_error("no login start here"); }
};

// Menu items and menus are plain values; these check what a backend needs.
Result<MenuItem> make_menu_item(std::string id, std::string text, bool enabled);
Result<Menu> make_menu(std::vector<MenuItem> items);

// ---------------------------------------------------------------- building

class Runner {
 public:
  virtual ~Runner() = default;
  // Runs the event loop; the set-up hook is its first act. Does not return.
  [[noreturn]] virtual void run() = 0;
};

class Builder {
 public:
  Builder& single_instance(HandoffCallback callback);
  Builder& hotkey_facility();
  Builder& commands(CommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  // In the running copy: what a later copy's lock request runs. In a later
  // copy: `request` is what it hands off (Show by default).
  Builder& lock_requests(LockRequestCallback callback);
  Builder& handoff_request(HandoffRequest request);

  // Makes the application from what was registered. The single-instance
  // facility starts first of all: in a second copy of the program it hands
  // off, and the process ends here with status 0. Then the hotkey facility is
  // made ready; the command handler, the set-up hook and the window-event
  // handlers wait for the event loop. Implemented by the backend.
  Result<std::unique_ptr<Runner>> build(AppContext context) &&;

  // What was registered, for the backend.
  std::optional<HandoffCallback> handoff;
  bool hotkeys = false;  // the hotkey facility was asked for
  CommandHandler command_handler;
  SetupHook setup_hook;
  std::vector<WindowEventHandler> window_event_handlers;
  LockRequestCallback lock_request;
  HandoffRequest request = HandoffRequest::Show;
};

// The program's arguments after its own path, as UTF-8 (on Windows read from
// the process's wide command line; `argc` and `argv` serve elsewhere).
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Writes `line` and a line feed to standard error in one write, so that other
// output cannot split it. Every one-line message of the program goes this way.
void write_stderr_line(std::string_view line);

// Writes `report` as one line to standard error and ends the process at
// once with a failure status: no unwinding, no exit handlers.
[[noreturn]] void fatal(std::string_view report);

// Ends the process at once with `status`: no unwinding, no exit handlers, no
// library clean-up code. Implemented by the backend.
[[noreturn]] void end_process_at_once(int status);

}  // namespace veilora::shell
