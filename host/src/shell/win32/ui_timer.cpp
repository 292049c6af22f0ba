#include "ui_timer.hpp"

#include <map>
#include <utility>

namespace veilora::shell::win32 {
namespace {

// A thread timer's procedure learns only the timer's id.
std::map<UINT_PTR, OneShotTimer*>& waiting() {
  static std::map<UINT_PTR, OneShotTimer*> timers;
  return timers;
}

}  // namespace

bool OneShotTimer::start(std::chrono::milliseconds delay, std::function<void()> task) {
  cancel();
  const auto ms = static_cast<UINT>(std::max<long long>(delay.count(), USER_TIMER_MINIMUM));
  id_ = SetTimer(nullptr, 0, ms, &OneShotTimer::fire);
  if (id_ == 0) return false;
  task_ = std::move(task);
  waiting()[id_] = this;
  return true;
}

void OneShotTimer::cancel() {
  if (id_ == 0) return;
  KillTimer(nullptr, id_);
  waiting().erase(id_);
  id_ = 0;
  task_ = nullptr;
}

void CALLBACK OneShotTimer::fire(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = waiting().find(id);
  if (it == waiting().end()) {
    KillTimer(nullptr, id);
    return;
  }
  OneShotTimer* timer = it->second;
  auto task = std::move(timer->task_);
  timer->cancel();
  if (task) task();
}

}  // namespace veilora::shell::win32
