// The page-side API object as a page sees it: the script runs in node with a
// fake transport (tests/unit/api_object_harness.js), the way each backend's
// web view runs it with its own.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "shell/ipc.hpp"

namespace veilora::shell {
namespace {

TEST(ApiObjectScript, CarriesCallsThroughTheBackendsTransport) {
#if defined(_WIN32)
  GTEST_SKIP() << "run in node on the build machine";
#else
  const std::string script = api_object_script("hostApi", "window.__transport", "tok123");
  char path[] = "/tmp/veilora-api-object-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::ofstream(path) << script;
  const std::string command = std::string("'" VEILORA_NODE "' '") +
                              VEILORA_TEST_SOURCE_DIR "/unit/api_object_harness.js' '" + path + "' 2>&1";
  std::string output;
  FILE* node = popen(command.c_str(), "r");
  ASSERT_NE(node, nullptr);
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, node)) output.append(buffer, n);
  const int status = pclose(node);
  ::close(fd);
  std::remove(path);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("all checks passed"), std::string::npos) << output;
#endif
}

}  // namespace
}  // namespace veilora::shell
