// The application's tray-menu changes, system events, idle time and login
// start: each hands over to its own piece of the backend.
#include <glib/gstdio.h>

#include <string>

#include "autostart.hpp"
#include "gtk_app.hpp"
#include "gtk_tray.hpp"
#include "idle.hpp"
#include "logind.hpp"
#include "shell/program_minute.hpp"

namespace veilora::shell::gtk {
namespace {

std::string autostart_path() {
  return std::string(g_get_user_config_dir()) + "/" + std::string(AUTOSTART_FOLDER) + "/" +
         std::string(AUTOSTART_FILE_NAME);
}

// No value means the file could not be read, which differs from an empty file. The length is
// passed on so that zero bytes do not cut the text short.
std::optional<std::string> read_text(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  std::string text(contents, length);
  g_free(contents);
  return text;
}

}  // namespace

Status GtkApp::set_tray_menu(Menu menu) {
  // Both are checked because the core's take-down empties the facility slot without touching
  // tray_.
  if (!tray_ || !holds(Facility::Tray)) return make_error("there is no tray icon");
  tray_->set_menu(menu);
  return {};
}

Status GtkApp::watch_system(SystemEvents events) {
  // The new watch replaces the old one only once it has started; on failure the earlier one stays.
  auto logind = Logind::start(*this, std::move(events));
  if (!logind) return logind.error();
  logind_ = std::move(*logind);
  return {};
}

Status GtkApp::watch_idle(std::chrono::milliseconds after, std::function<void(App&)> on_idle) {
  // The watch is made on first real use. A zero or negative time without a watch is a no-op, but
  // with one it is still passed on to set().
  if (!idle_) {
    if (after.count() <= 0) return {};
    auto made = IdleWatch::create(*this);
    if (!made) return made.error();
    idle_ = std::move(*made);
  }
  idle_->set(in_program_minutes(after), std::move(on_idle));
  return {};
}

Result<bool> GtkApp::login_start() {
  return autostart_starts(classify_autostart_entry(read_text(autostart_path())));
}

Status GtkApp::set_login_start(bool on) {
  const std::string path = autostart_path();
  // The step depends on the file as it is now and on the wanted state; only Write goes on past the
  // switch.
  switch (autostart_step(classify_autostart_entry(read_text(path)), on)) {
    case AutostartStep::Leave: return {};
    case AutostartStep::Remove:
      if (g_unlink(path.c_str()) != 0) return make_error("cannot remove " + path);
      return {};
    case AutostartStep::Write: break;
  }
  g_autofree gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) return make_error("cannot tell the program's own path");
  g_autofree gchar* folder = g_path_get_dirname(path.c_str());
  // The result is not checked: if the folder is still missing, the write below fails and supplies
  // the error message.
  g_mkdir_with_parents(folder, 0700);
  const std::string text = autostart_entry(program);
  g_autoptr(GError) error = nullptr;
  if (!g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error)) {
    return make_error(error->message);
  }
  return {};
}

}  // namespace veilora::shell::gtk
