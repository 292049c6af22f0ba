// Failures of system calls read the same wherever they come from: what
// failed, the code as the system writes it, and the system's own words.
#include <gtest/gtest.h>

#include <string>

#include "text.hpp"

namespace veilora::shell::win32 {
namespace {

TEST(ErrorText, NamesWhatFailedWithTheCodeAndTheSystemsWords) {
  struct Case {
    std::string text, prefix;
  };
  const Case cases[] = {
      {describe_error("opening the file", ERROR_ACCESS_DENIED), "opening the file failed (error 5: "},
      {hresult_text("ITaskbarList::DeleteTab", E_ACCESSDENIED),
       "ITaskbarList::DeleteTab failed (error 0x80070005: "},
      {hresult_text("creating the environment", E_FAIL), "creating the environment failed (error 0x80004005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.rfind(c.prefix, 0), 0u) << c.text;
    EXPECT_EQ(c.text.back(), ')') << c.text;
    EXPECT_EQ(c.text.find('\n'), std::string::npos) << "one line: " << c.text;
    EXPECT_EQ(c.text.find(".)"), std::string::npos) << "no full stop before the bracket: " << c.text;
  }
  // A code the system has no words for is still named.
  EXPECT_EQ(hresult_text("x", static_cast<HRESULT>(0xA0001234)), "x failed (error 0xA0001234)");
}

}  // namespace
}  // namespace veilora::shell::win32
