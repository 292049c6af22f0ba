/*
 * Calls a handler once the user has given no input for a chosen time, with the X server doing the
 * waiting instead of a polling timer. Creation looks up the server's idle counter, setting a time
 * puts an alarm on that counter, and the alarm's notice comes back through a GDK event filter that
 * runs the stored handler. At most one alarm exists at a time, and its id decides whether a notice
 * belongs to the current request.
 */
#include "idle.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/sync.h>
#include <gdk/gdkx.h>

#include <cstring>

namespace veilora::shell::gtk {
namespace {

class XSyncIdleWatch final : public IdleWatch {
 public:
  XSyncIdleWatch(App& app, Display* display, int event_base, XSyncCounter counter)
      : app_(app), display_(display), event_base_(event_base), counter_(counter) {
    // Alarm notices belong to no window, so the filter is installed for all events (null) rather
    // than on one window.
    gdk_window_add_filter(nullptr, on_event, this);
  }

  ~XSyncIdleWatch() override {
    gdk_window_remove_filter(nullptr, on_event, this);
    destroy_alarm();
  }

  void set(std::chrono::milliseconds after, std::function<void(App&)> on_idle) override {
    // The old alarm goes first in every case, so a zero time or an empty handler simply leaves
    // none armed.
    destroy_alarm();
    on_idle_ = std::move(on_idle);
    if (after.count() <= 0 || !on_idle_) return;
    // Each time the counter passes the value from below: once per idle
    // stretch, armed again by the next input.
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = counter_;
    attributes.trigger.value_type = XSyncAbsolute;
    attributes.trigger.test_type = XSyncPositiveTransition;
    // The counter is 64 bits wide and is passed in two halves: 300000 ms gives low 300000 and high
    // 0, 5000000000 ms gives low 705032704 and high 1.
    XSyncIntsToValue(&attributes.trigger.wait_value, static_cast<unsigned int>(after.count() & 0xFFFFFFFF),
                     static_cast<int>(after.count() >> 32));
    // With a zero step the threshold stays put after a notice, and a transition alarm stays active
    // for the next idle stretch.
    XSyncIntToValue(&attributes.delta, 0);
    attributes.events = True;
    alarm_ = XSyncCreateAlarm(
        display_,
        XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType | XSyncCADelta | XSyncCAEvents,
        &attributes);
    XFlush(display_);
  }

 private:
  void destroy_alarm() {
    if (alarm_ != None) {
      XSyncDestroyAlarm(display_, alarm_);
      XFlush(display_);
    }
    alarm_ = None;
  }

  static GdkFilterReturn on_event(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<XSyncIdleWatch*>(data);
    auto* event = static_cast<XEvent*>(native);
    // Extension event numbers are assigned by the server, so the type is known only relative to
    // the base queried in create.
    if (event->type != self->event_base_ + XSyncAlarmNotify) return GDK_FILTER_CONTINUE;
    auto* notify = reinterpret_cast<XSyncAlarmNotifyEvent*>(event);
    // A notice from a replaced alarm may still be queued after set; its id no longer matches and
    // it is passed over.
    if (notify->alarm != self->alarm_ || self->alarm_ == None || notify->state == XSyncAlarmDestroyed) {
      return GDK_FILTER_CONTINUE;
    }
    if (self->on_idle_) self->on_idle_(self->app_);
    return GDK_FILTER_CONTINUE;
  }

  App& app_;
  Display* display_;
  int event_base_;
  XSyncCounter counter_;
  XSyncAlarm alarm_ = None;
  std::function<void(App&)> on_idle_;
};

}  // namespace

Result<std::unique_ptr<IdleWatch>> IdleWatch::create(App& app) {
  GdkDisplay* gdk = gdk_display_get_default();
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return make_error("no X display");
  Display* display = GDK_DISPLAY_XDISPLAY(gdk);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XSyncQueryExtension(display, &event_base, &error_base) || !XSyncInitialize(display, &major, &minor)) {
    return make_error("the X server has no XSync extension");
  }
  int count = 0;
  XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
  XSyncCounter idle = None;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(counters[i].name, "IDLETIME") == 0) idle = counters[i].counter;
  }
  if (counters) XSyncFreeSystemCounterList(counters);
  if (idle == None) return make_error("the X server has no idle time counter");
  return std::unique_ptr<IdleWatch>(new XSyncIdleWatch(app, display, event_base, idle));
}

}  // namespace veilora::shell::gtk
