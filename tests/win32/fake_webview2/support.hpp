#pragma once
// What every part of the fake runtime shares: text conversion, the records
// it keeps of the host's calls, counted COM objects, the message loop its
// completions and events run from, and the lists of handlers it holds.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "com.hpp"
#include "webview2_api.hpp"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace fake {

using nlohmann::json;
using namespace veilora::shell::win32::webview2;
using veilora::shell::win32::Object;
using veilora::shell::win32::Ref;
using veilora::shell::win32::task_copy;

// ---------------------------------------------------------------- text

std::string utf8(const wchar_t* w);
std::wstring wide(const std::string& s);
std::string env(const char* name);

// ---------------------------------------------------------------- records

extern std::mutex log_mutex;
extern std::string log_lines;     // everything recorded, for the in-process control
extern std::string log_snapshot;  // what FakeWebView2Log last handed out
extern std::atomic<long> live_objects;
extern std::atomic<long> held_handlers;

// Appends one record, also to VEILORA_FAKE_WEBVIEW2_LOG when it is set.
void record(json entry);

// Every object of the fake counts itself, so a test can see the host release
// everything it was given.
struct Counted {
  Counted() { ++live_objects; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { --live_objects; }
};

// An object that also answers for the interfaces its most derived one extends.
template <class Most, class... Bases>
class Chain : public Object<Most>, Counted {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (((riid == Bases::iid) || ...)) {
      *out = static_cast<Most*>(this);
      this->AddRef();
      return S_OK;
    }
    return Object<Most>::QueryInterface(riid, out);
  }
};

template <class I>
class Simple : public Object<I>, Counted {};

// ---------------------------------------------------------------- the loop

// Work queued for the message loop of the thread that created the
// environment, as the runtime posts its completions and events.
class Loop {
 public:
  static Loop& get() {
    static Loop loop;
    return loop;
  }

  void start() {
    if (window_) return;
    // Registered for this copy of the DLL: a test may load several copies.
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Loop::proc;
    wc.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
    wc.lpszClassName = L"VeiloraFakeWebView2Loop";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                              nullptr);
    commands_path_ = env("VEILORA_FAKE_WEBVIEW2_COMMANDS");
    if (!commands_path_.empty()) SetTimer(window_, 1, 25, nullptr);
  }

  void post(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    PostMessageW(window_, WM_APP, 0, 0);
  }

  std::function<void(const json&)> on_command;

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Loop& loop = get();
    if (msg == WM_APP) {
      if (!loop.tasks_.empty()) {
        auto task = std::move(loop.tasks_.front());
        loop.tasks_.pop_front();
        task();
      }
      return 0;
    }
    if (msg == WM_TIMER) {
      loop.poll_commands();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  // Runs each complete new line of the commands file once.
  void poll_commands() {
    if (polling_) return;  // a command may open a modal loop that polls again
    polling_ = true;
    HANDLE file = CreateFileW(wide(commands_path_).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<std::string> lines;
    if (file != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER at;
      at.QuadPart = static_cast<LONGLONG>(offset_);
      SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
      char buf[4096];
      DWORD got = 0;
      while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) pending_.append(buf, got);
      CloseHandle(file);
      size_t nl;
      while ((nl = pending_.find('\n')) != std::string::npos) {
        lines.push_back(pending_.substr(0, nl));
        offset_ += nl + 1;
        pending_.erase(0, nl + 1);
      }
      pending_.clear();  // a partial line is read again next time
    }
    for (const auto& line : lines) {
      auto command = json::parse(line, nullptr, false);
      if (command.is_discarded()) {
        record({{"call", "bad_command"}, {"text", line}});
      } else if (on_command) {
        on_command(command);
      }
    }
    polling_ = false;
  }

  HWND window_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::string commands_path_;
  size_t offset_ = 0;
  std::string pending_;
  bool polling_ = false;
};

// ---------------------------------------------------------------- handlers held

template <class Handler>
class HandlerList {
 public:
  EventToken add(Handler* handler) {
    EventToken token{++next_};
    handler->AddRef();
    ++held_handlers;
    entries_.push_back({token.value, handler});
    return token;
  }
  bool remove(EventToken token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == token.value) {
        it->second->Release();
        --held_handlers;
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }
  void clear() {
    for (auto& e : entries_) {
      e.second->Release();
      --held_handlers;
    }
    entries_.clear();
  }
  size_t size() const { return entries_.size(); }
  template <class... A>
  void invoke(A... args) {
    auto copy = entries_;  // a handler may remove itself
    for (auto& e : copy) {
      e.second->AddRef();
      e.second->Invoke(args...);
      e.second->Release();
    }
  }

 private:
  std::int64_t next_ = 0;
  std::vector<std::pair<std::int64_t, Handler*>> entries_;
};

}  // namespace fake
