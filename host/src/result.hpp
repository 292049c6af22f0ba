/*
 * Carries failures as return values, so callers test the result before using it. Result is for
 * calls that yield something, Status for those that only succeed or fail, and an Error converts to
 * either, which lets a function simply return make_error(...).
 */
#pragma once
// Failures are values: a Result holds either a value or an error text.

#include <string>
#include <utility>
#include <variant>

namespace veilora {

struct Error {
  std::string message;
};

inline Error make_error(std::string message) {
  return Error{std::move(message)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  // The alternative is picked by index, not by type, so index 0 means success whatever T is.
  Result(T success) : v_(std::in_place_index<0>, std::move(success)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Asking for the side that is not held throws std::bad_variant_access: test ok() first.
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success or an error, with no value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : failed_(true), error_(std::move(error)) {}
  static Status success() { return {}; }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Unlike Result, this may be called after success and then gives an empty message.
  const Error& error() const { return error_; }

 private:
  bool failed_ = false;
  Error error_;
};

}  // namespace veilora
