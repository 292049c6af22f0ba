// The platform part's paths: the temporary folder, what counts as a private
// folder, and the private folder made under the temporary folder. The
// single-instance facility and the data-folder choice both rest on these.
#include "shell/gtk/unix_paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veilora::shell::gtk {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and puts back the two things the tests change for the whole
// process, TMPDIR and the working folder, so no test depends on the one before it.
class UnixPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmpdir = std::getenv("TMPDIR");
    // Copied into a string because the pointer from getenv may go stale once a test calls setenv.
    // The optional keeps an unset variable apart from an empty one, so that TearDown can restore
    // either.
    saved_tmpdir_ = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    std::string pattern = (fs::temp_directory_path() / "veilora-unix-paths-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer,
    // and pattern holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    saved_cwd_ = fs::current_path();
  }
  void TearDown() override {
    // Goes first because a test may have moved into root_, which is deleted below.
    fs::current_path(saved_cwd_);
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    // With an error code remove_all reports a failure here instead of throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
  fs::path saved_cwd_;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(UnixPathsTest, TheTemporaryFolderIsAnAbsoluteTmpdirElseTmp) {
  // Unset, empty and relative values all fall back to /tmp. Trailing slashes are dropped, so
  // "/var/tmp//" gives "/var/tmp", but the root "/" keeps its only one.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "/tmp"},
      {"", "/tmp"},
      {"relative/tmp", "/tmp"},
      {"./tmp", "/tmp"},
      {"/var/tmp", "/var/tmp"},
      {"/var/tmp//", "/var/tmp"},
      {"/", "/"},
  };
  for (const auto& [value, expected] : cases) {
    if (value) {
      ::setenv("TMPDIR", value->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(temporary_folder(), expected) << value.value_or("(unset)");
  }
}

// The mode has to be exactly 0700: a folder with fewer rights, such as 0500, is refused just like
// one with more.
TEST_F(UnixPathsTest, OnlyAnOwnRealFolderWithMode0700IsPrivate) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    bool is_private;
  };
  const auto folder = [](mode_t mode) {
    // The mode is set by a separate chmod because the umask cuts down what create_directory gives,
    // while chmod sets the bits exactly as asked.
    return [mode](const fs::path& path) { fs::create_directory(path), ::chmod(path.c_str(), mode); };
  };
  const std::vector<Case> cases = {
      {"0700", folder(0700), true},
      {"open to the group", folder(0750), false},
      {"searchable by others", folder(0701), false},
      {"open to everyone", folder(0777), false},
      {"owner without write", folder(0500), false},
      {"a symlink to a 0700 folder",
       [](const fs::path& path) {
         // The target would pass by itself, so the refusal can come only from the link, which must
         // not be followed.
         fs::create_directory(path.string() + "-target");
         ::chmod((path.string() + "-target").c_str(), 0700);
         fs::create_directory_symlink(path.string() + "-target", path);
       },
       false},
      {"a file", [](const fs::path& path) { std::ofstream(path) << ""; }, false},
      {"missing", [](const fs::path&) {}, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    const fs::path path = root_ / std::to_string(index++);
    c.make(path);
    EXPECT_EQ(is_private_folder(path.string()), c.is_private) << c.name;
  }
}

// Under a umask of 0 nothing is masked off, so the 0700 found below must come from the mode the
// function itself asks for or sets. TMPDIR ends in a slash here, yet the expected path has just
// one before the name.
TEST_F(UnixPathsTest, ThePrivateTemporaryFolderIsMade0700WhateverTheUmask) {
  ::umask(0);
  ::setenv("TMPDIR", (root_.string() + "/").c_str(), 1);
  const std::string expected = (root_ / "mine").string();
  EXPECT_EQ(private_temporary_folder("mine"), expected);
  struct stat info {};
  ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
  // The mask 07777 takes in the set-id and sticky bits too, so none of those may be set either.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(private_temporary_folder("mine"), expected);  // left from before: still ours
  ::umask(022);

  ::chmod(expected.c_str(), 0755);
  // A folder that already exists with a wider mode is refused, not tightened and reused.
  EXPECT_EQ(private_temporary_folder("mine"), std::nullopt);
  ::setenv("TMPDIR", (root_ / "missing").c_str(), 1);
  // A missing parent is not created: the call gives nothing.
  EXPECT_EQ(private_temporary_folder("mine"), std::nullopt);
}

TEST_F(UnixPathsTest, ARelativeTmpdirIsNotFollowed) {
  // A relative TMPDIR would move the folder with the working folder.
  fs::create_directory(root_ / "relative");
  // From here "relative" names a folder that really exists, so falling back to /tmp shows that the
  // value was rejected for being relative, not because it could not be found.
  fs::current_path(root_);
  ::setenv("TMPDIR", "relative", 1);
  // The real /tmp is shared, so the process id keeps runs at the same time from meeting in one
  // folder.
  const std::string name = "veilora-unix-paths-test-" + std::to_string(::getpid());
  EXPECT_EQ(private_temporary_folder(name), "/tmp/" + name);
  EXPECT_FALSE(fs::exists(root_ / "relative" / name));
  ::rmdir(("/tmp/" + name).c_str());
}

TEST_F(UnixPathsTest, TheExecutablePathIsTheRunningFile) {
  EXPECT_EQ(executable_path(), fs::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace veilora::shell::gtk
