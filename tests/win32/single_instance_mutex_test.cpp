// Whether a copy already runs, as the named mutex tells it: also when that
// copy runs at another integrity level and its mutex grants this one no
// more than a standard user's access.
#include <windows.h>
// after windows.h
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "fake_webview2_support.hpp"
#include "win32_single_instance.hpp"

namespace veilora::shell::win32 {
namespace {

TEST(SingleInstanceMutex, AccessDeniedIsAnotherCopyNotNone) {
  struct Case {
    bool made;
    DWORD error;
    MutexAnswer answer;
  };
  const Case cases[] = {
      {true, ERROR_SUCCESS, MutexAnswer::first_copy},
      {true, ERROR_ALREADY_EXISTS, MutexAnswer::another_copy},
      {false, ERROR_ACCESS_DENIED, MutexAnswer::another_copy},
      {false, ERROR_INVALID_HANDLE, MutexAnswer::cannot_tell},  // the name is another kind of object
      {false, ERROR_NOT_ENOUGH_MEMORY, MutexAnswer::cannot_tell},
  };
  for (const auto& c : cases) EXPECT_EQ(mutex_answer(c.made, c.error), c.answer) << c.made << " " << c.error;
}

std::wstring fresh_name() {
  return L"veilora-test-mutex-" + fake::unique_name();
}

TEST(SingleInstanceMutex, TheFirstClaimHoldsItAndTheNextFindsIt) {
  const std::wstring name = fresh_name();
  MutexClaim first = claim_mutex(name);
  ASSERT_NE(first.held, nullptr);
  EXPECT_FALSE(first.another_copy);
  MutexClaim second = claim_mutex(name);
  EXPECT_TRUE(second.another_copy);
  EXPECT_EQ(second.held, nullptr);
  CloseHandle(first.held);
  MutexClaim after = claim_mutex(name);
  EXPECT_FALSE(after.another_copy) << "the first copy ended";
  if (after.held) CloseHandle(after.held);
}

// The running copy's mutex grants everyone SYNCHRONIZE alone, as a mutex of
// an elevated copy does for a standard user.
TEST(SingleInstanceMutex, AMutexThatGrantsOnlySynchronizeIsAnotherCopy) {
  const std::wstring name = fresh_name();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;0x00100000;;;WD)",
                                                                   SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE running = CreateMutexW(&attributes, TRUE, name.c_str());
  LocalFree(descriptor);
  ASSERT_NE(running, nullptr);
  MutexClaim claim = claim_mutex(name);
  EXPECT_TRUE(claim.another_copy);
  EXPECT_EQ(claim.held, nullptr);
  CloseHandle(running);
}

// A name taken by another kind of object (an event, say) is no running copy.
TEST(SingleInstanceMutex, ANameTakenByAnotherKindOfObjectIsNoCopy) {
  const std::wstring name = fresh_name();
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  MutexClaim claim = claim_mutex(name);
  EXPECT_FALSE(claim.another_copy);
  EXPECT_EQ(claim.held, nullptr);
  CloseHandle(event);
}

}  // namespace
}  // namespace veilora::shell::win32
