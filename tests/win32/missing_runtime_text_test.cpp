// What the missing-runtime dialog says, with its link whole.
#include "missing_runtime.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veilora::shell::win32 {
namespace {

TEST(MissingRuntimeText, ThreeParagraphsTheLinkWholeAndTheAgeWhenThatIsWhy) {
  const std::wstring address = WEBVIEW2_DOWNLOAD_ADDRESS;
  const std::wstring link = L"<a href=\"" + address + L"\">" + address + L"</a>";
  const std::wstring first = L"Could not find the WebView2 Runtime.";
  const std::wstring rest = L"\n\nMake sure it is installed or download it from " + link +
                            L"\n\nYou may have it installed on another user account, but it is not "
                            L"available for this one.";
  EXPECT_EQ(missing_runtime_text(false, true), first + rest);
  EXPECT_EQ(missing_runtime_text(true, true),
            first +
                L" The WebView2 Runtime installed here is too old: this program needs version "
                L"110.0.1587.40 or later." +
                rest);
  // Without links (the message box), the address as plain text.
  const std::wstring plain = missing_runtime_text(false, false);
  EXPECT_NE(plain.find(L"download it from " + address + L"\n\n"), std::wstring::npos);
  EXPECT_EQ(plain.find(L"<a"), std::wstring::npos);
}

}  // namespace
}  // namespace veilora::shell::win32
