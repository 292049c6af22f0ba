#pragma once
// Small COM helpers: an owning interface pointer, reference-counted objects
// that answer QueryInterface for the interfaces they implement, and event or
// completion handlers made from a function.

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace veilora::shell::win32 {

// Owns one reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes over a reference the caller already holds.
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static Ref share(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: drops what it held.
  T** put() {
    reset();
    return &p_;
  }
  T* detach() { return std::exchange(p_, nullptr); }

  // QueryInterface for U by its declared iid; empty when unsupported.
  template <class U>
  Ref<U> as() const {
    Ref<U> out;
    if (p_) p_->QueryInterface(U::iid, reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

// A reference-counted object implementing `Interfaces`, each with a static
// `iid`. The count starts at 1: the creator holds the first reference.
template <class... Interfaces>
class Object : public Interfaces... {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      ((riid == Interfaces::iid ? (*out = static_cast<Interfaces*>(this), true) : false) || ...);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Object() = default;

 private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
  std::atomic<ULONG> refs_{1};
};

// A handler interface (one Invoke method) whose Invoke calls a function.
template <class Interface, class Method>
class FunctionHandler;

template <class Interface, class... Args>
class FunctionHandler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public Object<Interface> {
 public:
  explicit FunctionHandler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_ ? fn_(args...) : S_OK; }

 private:
  std::function<HRESULT(Args...)> fn_;
};

// A new handler with one reference, owned by the returned Ref.
template <class Interface, class Fn>
Ref<Interface> make_handler(Fn&& fn) {
  using Impl = FunctionHandler<Interface, decltype(&Interface::Invoke)>;
  return Ref<Interface>::adopt(new Impl(std::forward<Fn>(fn)));
}

// Takes a CoTaskMemAlloc'ed string handed out by the runtime.
class TaskString {
 public:
  TaskString() = default;
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;
  ~TaskString() { CoTaskMemFree(p_); }
  LPWSTR* put() {
    CoTaskMemFree(p_);
    p_ = nullptr;
    return &p_;
  }
  const wchar_t* get() const { return p_ ? p_ : L""; }
  bool empty() const { return !p_ || !*p_; }

 private:
  LPWSTR p_ = nullptr;
};

// A CoTaskMemAlloc'ed copy of `text`, for strings handed to the runtime's
// callers (the receiver frees it).
inline LPWSTR task_copy(const wchar_t* text) {
  const size_t n = wcslen(text) + 1;
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
  if (out) memcpy(out, text, n * sizeof(wchar_t));
  return out;
}

}  // namespace veilora::shell::win32
