#pragma once
// An environment variable set or unset for one scope, for the backend tests.

#include <glib.h>

#include <optional>
#include <string>

namespace veilora::shell::gtk::testing {

// Sets or unsets a variable for one scope and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = g_getenv(name)) saved_ = old;
    if (value) {
      g_setenv(name, value, TRUE);
    } else {
      g_unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (saved_) {
      g_setenv(name_, saved_->c_str(), TRUE);
    } else {
      g_unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace veilora::shell::gtk::testing
