// UTF-8 to UTF-16 and back, as the wide Win32 calls get and give text.
#include "wide.hpp"

#include <gtest/gtest.h>

namespace veilora::shell::win32 {
namespace {

// Checks widen and narrow against each other: one table runs through both directions, then each
// gets input with no exact counterpart. There widen still returns text, with U+FFFD for the bad
// bytes, while narrow returns nullopt.
struct WideCase {
  const char* name;
  std::string utf8;
  std::wstring utf16;
};

TEST(WideTest, RoundTripsEveryPlane) {
  const WideCase cases[] = {
      {"empty", "", L""},
      {"ascii", "C:\\Users\\ann", L"C:\\Users\\ann"},
      {"latin", "Z:\\m\xC3\xBCller", L"Z:\\m\u00FCller"},
      {"cjk", "\xE6\xB5\x8B\xE8\xAF\x95", L"\u6D4B\u8BD5"},
      {"astral", "\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"nul inside", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(widen(c.utf8), c.utf16);
    EXPECT_EQ(narrow(c.utf16), c.utf8);
  }
}

TEST(WideTest, IllFormedUtf8BecomesReplacementCharacters) {
  // Split in two because a hex escape takes every hex digit that follows, and "b" is one.
  EXPECT_EQ(widen("a\xFF"
                  "b"),
            L"a\uFFFDb");
  EXPECT_EQ(widen("\xE6\xB5"), L"\uFFFD");                  // truncated sequence: one maximal subpart
  EXPECT_EQ(widen("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
}

TEST(WideTest, UnpairedSurrogatesHaveNoUtf8) {
  EXPECT_EQ(narrow(std::wstring{L'a', wchar_t(0xD800)}), std::nullopt);
  EXPECT_EQ(narrow(std::wstring{wchar_t(0xDC00), L'a'}), std::nullopt);
  EXPECT_EQ(narrow(std::wstring{wchar_t(0xD800), L'a'}), std::nullopt);
}

}  // namespace
}  // namespace veilora::shell::win32
