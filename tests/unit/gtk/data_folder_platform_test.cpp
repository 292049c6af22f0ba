// The Linux data-folder platform against real files in a private temporary
// folder: the write probe, the private per-user temporary folder, the whole
// choice with the environment pointed at the test's own folders.
//
// Tests may run as root, who ignores permission bits: the cases that still
// fail for root (a folder in the way, a symlink) carry the main checks, and
// the permission-bit cases are skipped for root.
#include "data_folder.hpp"
#include "shell/gtk/unix_paths.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veilora {
namespace {

namespace fs = std::filesystem;

// Taken from the shared constant, so the obstacles these tests build and the leftovers they look
// for carry that same name.
const std::string PROBE(PROBE_FILE_NAME);
// The effective user id is part of the name: for id 1000 the tests expect veilora-1000 inside
// TMPDIR.
const std::string OWN_TEMP = "veilora-" + std::to_string(geteuid());

// What lstat says about a path. The defaults double as the answer for a path that cannot be
// examined.
struct Entry {
  bool exists = false;
  bool is_symlink = false;
  bool is_folder = false;
  mode_t mode = 0;
};

// Uses lstat, not stat, so a symlink is reported as itself and a dangling one still counts as
// existing. The mask drops the file type bits: a folder's 040700 becomes 0700, which can be
// compared directly.
Entry entry(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, S_ISLNK(info.st_mode), S_ISDIR(info.st_mode), info.st_mode & 07777};
}

// A file that cannot be opened also reads as "", so an empty result alone does not prove that the
// file exists.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed before the
// caller's next statement.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A private folder for each test, with the environment it changes restored.
class LinuxDataFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before the folder is made: a failing ASSERT leaves SetUp early, but TearDown still
    // runs and needs the complete map. The values are copied because setenv may invalidate
    // getenv's pointers.
    for (const char* name : {"TMPDIR", "XDG_DATA_HOME", "HOME", "WEBVIEW2_USER_DATA_FOLDER"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    // This follows the outer TMPDIR, as no test has changed it yet. mkdtemp overwrites the X
    // characters in place, so the string must be writable and afterwards holds the real folder
    // name.
    std::string pattern = (fs::temp_directory_path() / "veilora-data-folder-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    platform_ = native_data_folder_platform();
  }

  void TearDown() override {
    // A variable that was unset is removed again rather than set to an empty text, which the code
    // under test could read differently.
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    // Tests may leave folders without owner write or search permission, which would stop the
    // removal for a normal user. Each entry gets its owner bits before the iterator advances, and
    // it is the advance that opens a folder, so a locked folder is unlocked before it is entered.
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      // Changing permissions follows links, so a link would pass the change on to its target,
      // possibly outside the test's folder.
      if (!it->is_symlink())
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
  }

  // Everything a test makes should go below this folder, since TearDown cleans up nothing else.
  fs::path root_;
  std::unique_ptr<DataFolderPlatform> platform_;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(LinuxDataFolderTest, ProbeCreatesOwnerOnlyFoldersAndLeavesNoProbeFile) {
  ::umask(022);
  // None of the three levels exists yet, so the loop below can check the mode of each one the
  // probe had to create.
  const fs::path folder = root_ / "a" / "b" / "c";
  EXPECT_TRUE(probe_writable(folder.string(), *platform_));
  for (const fs::path& made : {root_ / "a", root_ / "a" / "b", folder}) {
    SCOPED_TRACE(made.string());
    EXPECT_TRUE(entry(made).is_folder);
    // With umask 022 a folder made with the usual 0777 would come out as 0755. Seeing 0700 on the
    // parents too shows that the mode is restricted at every level, not just the last.
    EXPECT_EQ(entry(made).mode, 0700u);
  }
  EXPECT_FALSE(entry(folder / PROBE).exists);
}

TEST_F(LinuxDataFolderTest, ProbeReplacesAStaleProbeFile) {
  // A leftover file must neither make the probe fail nor survive it.
  write(root_ / PROBE, "left over from a crash");
  EXPECT_TRUE(probe_writable(root_.string(), *platform_));
  EXPECT_FALSE(entry(root_ / PROBE).exists);
}

TEST_F(LinuxDataFolderTest, OpenedFileIsEmptiedOwnerOnlyAndTakesTheBytes) {
  const fs::path fresh = root_ / "fresh";
  const fs::path stale = root_ / "stale";
  write(stale, "a much longer stale text");
  for (const fs::path& path : {fresh, stale}) {
    SCOPED_TRACE(path.string());
    auto file = platform_->open_for_writing(path.string());
    ASSERT_TRUE(file);
    // Read while the handle is still open and before any write: the old text has to be gone from
    // the opening itself, or the two bytes below would only overwrite its start.
    EXPECT_EQ(read(path), "");
    // The result is the number of bytes written, 2 for "ok", and not a plain success flag.
    EXPECT_EQ(platform_->write(*file, "ok"), std::optional<std::size_t>(2));
    platform_->close(*file);
    EXPECT_EQ(read(path), "ok");
  }
  // Only the fresh file's mode is checked, since the stale one was created by the helper above,
  // under the umask.
  EXPECT_EQ(entry(fresh).mode, 0600u);
}

// Each set-up leaves the folder unusable even for root.
TEST_F(LinuxDataFolderTest, ProbeFailsWhereTheProbeFileCannotBeWritten) {
  // The lambdas capture this path by reference and run only in the loop, so the file can be
  // written after the table is built.
  const fs::path outside = root_ / "outside";
  struct Case {
    std::string name;
    std::function<void(const fs::path& folder)> set_up;
  };
  const std::vector<Case> cases = {
      {"probe file is a folder", [](const fs::path& folder) { fs::create_directories(folder / PROBE); }},
      {"probe file is a symlink to a file",
       [&](const fs::path& folder) {
         fs::create_directories(folder);
         // If opening followed the link, it would empty the outside file; the check after the loop
         // would then find its text gone.
         fs::create_symlink(outside, folder / PROBE);
       }},
      {"probe file is a dangling symlink",
       [&](const fs::path& folder) {
         fs::create_directories(folder);
         // Opening with creation through a dangling link would make the target, so the last check
         // looks for that file as well as for the probe's failure.
         fs::create_symlink(root_ / "nowhere", folder / PROBE);
       }},
      {"folder is a file",
       [](const fs::path& folder) {
         fs::create_directories(folder.parent_path());
         write(folder, "");
       }},
      {"a parent is a file",
       [](const fs::path& folder) {
         // Stops one level higher than the case before, so that "p" can be made as a file. For
         // root_/4/p/folder only root_/4 is created here.
         fs::create_directories(folder.parent_path().parent_path());
         write(folder.parent_path(), "");
       }},
  };
  write(outside, "someone else's file");
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two levels below a numbered folder, so each case starts clean and the last one has a parent
    // to replace with a file.
    const fs::path folder = root_ / std::to_string(index++) / "p" / "folder";
    c.set_up(folder);
    EXPECT_FALSE(probe_writable(folder.string(), *platform_));
  }
  EXPECT_EQ(read(outside), "someone else's file");
  EXPECT_FALSE(entry(root_ / "nowhere").exists);
}

TEST_F(LinuxDataFolderTest, ProbeFailsOnPermissionBits) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes regardless of permission bits";
  const fs::path read_only_probe = root_ / "read-only-probe";
  fs::create_directories(read_only_probe);
  write(read_only_probe / PROBE, "");
  // The file becomes 0400 while its folder stays writable. A probe that removed the old file first
  // would succeed here, so the expected failure shows that it opens the existing file.
  fs::permissions(read_only_probe / PROBE, fs::perms::owner_read);
  EXPECT_FALSE(probe_writable(read_only_probe.string(), *platform_));

  const fs::path read_only_folder = root_ / "read-only-folder";
  fs::create_directories(read_only_folder);
  // Mode 0500 lets the owner list and enter the folder but create nothing in it. That blocks the
  // probe file in the folder itself and, in the second check, the missing subfolder.
  fs::permissions(read_only_folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(probe_writable(read_only_folder.string(), *platform_));
  EXPECT_FALSE(probe_writable((read_only_folder / "below").string(), *platform_));
}

TEST_F(LinuxDataFolderTest, PrivateTemporaryFolderIsMadeOwnerOnly) {
  ::umask(022);
  ::setenv("TMPDIR", root_.c_str(), 1);
  const std::string expected = (root_ / OWN_TEMP).string();
  // Asking for the path also creates the folder, which the two checks below rely on.
  EXPECT_EQ(platform_->temporary_folder(), expected);
  EXPECT_TRUE(entry(expected).is_folder);
  EXPECT_EQ(entry(expected).mode, 0700u);
  // Left from an earlier start: still fine.
  EXPECT_EQ(platform_->temporary_folder(), expected);
}

TEST_F(LinuxDataFolderTest, PrivateTemporaryFolderIsRefusedUnlessItIsOursAlone) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& own)> set_up;
  };
  // The folder is accepted only if it is a real folder, belongs to this user and gives nobody else
  // any permission. Each row breaks one of these. The modes are set with chmod after creation
  // because the umask would trim them otherwise; in 0701 the single search bit for others is
  // already enough for a refusal.
  const std::vector<Case> cases = {
      {"a symlink to a folder of ours",
       [](const fs::path& own) {
         fs::create_directories(own.parent_path() / "elsewhere");
         // The target is ours and 0700, so a check that followed the link would accept it. The
         // link itself has to be the reason for the refusal.
         fs::permissions(own.parent_path() / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_symlink(own.parent_path() / "elsewhere", own);
       }},
      {"a file", [](const fs::path& own) { write(own, ""); }},
      {"open to the group",
       [](const fs::path& own) { fs::create_directory(own), ::chmod(own.c_str(), 0750); }},
      {"open to everyone",
       [](const fs::path& own) { fs::create_directory(own), ::chmod(own.c_str(), 0777); }},
      {"searchable by others",
       [](const fs::path& own) { fs::create_directory(own), ::chmod(own.c_str(), 0701); }},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A shared folder for each case, standing in for the system's temporary folder, so that one
    // case's obstacle does not meet the next.
    const fs::path shared = root_ / std::to_string(index++);
    fs::create_directories(shared);
    c.set_up(shared / OWN_TEMP);
    ::setenv("TMPDIR", shared.c_str(), 1);
    EXPECT_EQ(platform_->temporary_folder(), std::nullopt);
  }
  ::setenv("TMPDIR", (root_ / "missing").c_str(), 1);
  // A missing TMPDIR is not created; the caller gets no temporary folder and has to move on to its
  // next candidate.
  EXPECT_EQ(platform_->temporary_folder(), std::nullopt);
}

TEST_F(LinuxDataFolderTest, PrivateTemporaryFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const fs::path own = root_ / OWN_TEMP;
  // A real folder with mode 0700 passes the other checks, which leaves the owner as the only
  // ground for refusal.
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
  ::setenv("TMPDIR", root_.c_str(), 1);
  EXPECT_EQ(platform_->temporary_folder(), std::nullopt);
}

// The native platform with the executable's path of the test's choosing.
class ElsewhereExecutable final : public DataFolderPlatform {
 public:
  ElsewhereExecutable(std::string executable) : executable_(std::move(executable)) {}
  std::optional<std::string> executable_path() override { return executable_; }
  // Must be overridden along with the path: forwarded, it would judge the running test program
  // instead of the chosen location.
  bool portable_copy() override { return !shell::gtk::installed_copy(executable_); }
  std::optional<std::string> read_environment(const std::string& n) override {
    return real_->read_environment(n);
  }
  std::optional<std::string> temporary_folder() override { return real_->temporary_folder(); }
  std::optional<std::string> parent_folder(const std::string& p) override { return real_->parent_folder(p); }
  std::string join(const std::string& p, const std::string& n) override { return real_->join(p, n); }
  bool create_folder_tree(const std::string& p) override { return real_->create_folder_tree(p); }
  bool folder_exists(const std::string& p) override { return real_->folder_exists(p); }
  bool copy_folder_tree(const std::string& f, const std::string& t) override {
    return real_->copy_folder_tree(f, t);
  }
  std::optional<FileHandle> open_for_writing(const std::string& p) override {
    return real_->open_for_writing(p);
  }
  std::optional<std::size_t> write(FileHandle f, std::string_view b) override { return real_->write(f, b); }
  void close(FileHandle f) override { real_->close(f); }
  bool delete_file(const std::string& p) override { return real_->delete_file(p); }
  bool set_environment(const std::string& n, const std::string& v) override {
    return real_->set_environment(n, v);
  }
  std::vector<UserDataRoot> user_data_roots() override { return real_->user_data_roots(); }
  std::string fixed_last_candidate() override { return real_->fixed_last_candidate(); }

 private:
  std::string executable_;
  // An instance of its own, separate from the fixture's platform_, so each object in the loop can
  // be made and dropped freely.
  std::unique_ptr<DataFolderPlatform> real_ = native_data_folder_platform();
};

TEST_F(LinuxDataFolderTest, ChoiceOnRealFolders) {
  // Read from the user database and not from HOME, which the cases redirect. The last row expects
  // this folder even though HOME points below a file.
  const std::string home = ::getpwuid(geteuid())->pw_dir;
  struct Case {
    std::string name;
    std::string executable;                    // under root_
    std::optional<std::string> xdg_data_home;  // under root_ unless it starts with '\xff'
    std::optional<std::string> home;           // under root_
    bool temp_is_symlink;
    std::string chosen;      // under root_ unless absolute
    bool installed = false;  // lib/veilora beside the executable's folder, as an install makes it
  };
  // "blocked" is a file, so nothing can be made below it.
  const std::vector<Case> cases = {
      {"beside the executable", "app/veilora", "xdg", "home", false, "app/data"},
      {"beside a copy in a bin folder of its own", "usr/bin/veilora", "xdg", "home", false, "usr/bin/data"},
      {"never beside an installed copy, writable as its folder is", "usr/bin/veilora", "xdg", "home", false,
       "xdg/Veilora", true},
      {"an installed copy without a user folder: the private temporary folder", "usr/bin/veilora",
       std::nullopt, std::nullopt, false, "tmp/" + OWN_TEMP + "/Veilora", true},
      {"XDG_DATA_HOME", "blocked/veilora", "xdg", "home", false, "xdg/Veilora"},
      {"HOME when XDG_DATA_HOME is unset", "blocked/veilora", std::nullopt, "home", false,
       "home/.local/share/Veilora"},
      {"HOME when XDG_DATA_HOME is blank", "blocked/veilora", " \t", "home", false,
       "home/.local/share/Veilora"},
      {"HOME when XDG_DATA_HOME is not UTF-8", "blocked/veilora", "\xff\xfe", "home", false,
       "home/.local/share/Veilora"},
      {"private temporary folder", "blocked/veilora", "blocked/xdg", "home", false,
       "tmp/" + OWN_TEMP + "/Veilora"},
      {"private temporary folder when there is no user folder", "blocked/veilora", std::nullopt, std::nullopt,
       false, "tmp/" + OWN_TEMP + "/Veilora"},
      {"fixed last folder when the temporary one is a symlink", "blocked/veilora", "blocked/xdg",
       "blocked/home", true, home + "/.local/share/Veilora"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own tree, so a folder created by one choice cannot influence the next.
    const fs::path run = root_ / std::to_string(index++);
    // Both possible executable folders exist and are writable in every case. What rules out the
    // folder beside the executable is therefore the "blocked" path or the install marker, not a
    // missing folder.
    fs::create_directories(run / "app");
    fs::create_directories(run / "usr" / "bin");
    // For run/usr/bin/veilora the marker is run/usr/lib/veilora. The earlier row with the same
    // executable but no marker gets usr/bin/data, so this folder alone changes the outcome.
    if (c.installed) fs::create_directories(run / "usr" / "lib" / "veilora");
    fs::create_directories(run / "tmp");
    write(run / "blocked", "");
    // The link leads to a usable folder, yet the private temporary folder must be refused, which
    // pushes the choice on to the fixed last candidate.
    if (c.temp_is_symlink) fs::create_directory_symlink(run / "app", run / "tmp" / OWN_TEMP);
    ::setenv("TMPDIR", (run / "tmp").c_str(), 1);
    // Ordinary values are placed below this case's tree. Blank and non-UTF-8 ones are set exactly
    // as given, because a prefix would turn " \t" into a path that is no longer blank and the case
    // would test something else.
    const auto set_or_unset = [&](const char* name, const std::optional<std::string>& value) {
      if (!value) {
        ::unsetenv(name);
      } else if (!is_valid_utf8(*value) || is_blank(*value)) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::setenv(name, (run / *value).c_str(), 1);
      }
    };
    set_or_unset("XDG_DATA_HOME", c.xdg_data_home);
    set_or_unset("HOME", c.home);

    // Built after the environment is set, so the platform and the choice both see this case's
    // values.
    ElsewhereExecutable platform((run / c.executable).string());
    const std::string chosen = choose_data_folder(platform).folder;
    // "xdg/Veilora" becomes run/xdg/Veilora, while a path starting with a slash is compared as it
    // stands.
    const fs::path expected = c.chosen[0] == '/' ? fs::path(c.chosen) : run / c.chosen;
    EXPECT_EQ(chosen, expected.string());
    // An absolute result lies in the user's real home, whose state the test does not control, so
    // only the path is compared there.
    if (c.chosen[0] != '/') {
      // The chosen folder now exists with owner-only access, and the probe that tested it has left
      // nothing behind.
      EXPECT_EQ(entry(chosen).mode, 0700u);
      EXPECT_FALSE(entry(fs::path(chosen) / PROBE).exists);
    }
    if (c.installed) {
      // Comparing the chosen path is not enough: an installed copy must not even have tried the
      // folder beside it, as a probe would have created "data".
      EXPECT_FALSE(entry(run / "usr" / "bin" / "data").exists);
    }
  }
}

TEST_F(LinuxDataFolderTest, PrepareCreatesBaseAndSetsTheProfileVariable) {
  const fs::path base = root_ / "base" / "Veilora";
  // The choice is built by hand, so this test depends on the preparing step alone and not on how a
  // folder is chosen.
  auto profile = prepare_data_folder(DataFolderChoice{base.string()}, *platform_);
  ASSERT_TRUE(profile.ok());
  EXPECT_EQ(*profile, (base / "webview2").string());
  EXPECT_EQ(entry(base).mode, 0700u);
  // ASSERT, because building a string from a null pointer on the next line would be undefined
  // behaviour.
  ASSERT_NE(std::getenv("WEBVIEW2_USER_DATA_FOLDER"), nullptr);
  EXPECT_EQ(std::string(std::getenv("WEBVIEW2_USER_DATA_FOLDER")), (base / "webview2").string());
  // Only the base is created. The profile folder is named in the variable but does not exist yet
  // when the call returns.
  EXPECT_FALSE(entry(base / "webview2").exists);

  // A base that cannot be made still gets the variable: the web view decides.
  write(root_ / "blocked", "");
  ASSERT_TRUE(
      prepare_data_folder(DataFolderChoice{(root_ / "blocked" / "Veilora").string()}, *platform_).ok());
  EXPECT_EQ(std::string(std::getenv("WEBVIEW2_USER_DATA_FOLDER")),
            (root_ / "blocked" / "Veilora" / "webview2").string());
}

// The working copy of a profile that may not be written: a read-only tree
// comes out owner-writable, links stay behind, an older copy is replaced.
TEST_F(LinuxDataFolderTest, CopyFolderTreeMakesAWritableCopyWithoutLinks) {
  const fs::path kept = root_ / "kept" / "webview2";
  fs::create_directories(kept / "localstorage");
  write(kept / "localstorage" / "app.localstorage", "stored");
  write(kept / "salt", "pepper");
  // The link points outside the tree. Following it would put a foreign file's contents into the
  // copy; the lstat check below rules out both a copied link and a copied target.
  fs::create_symlink("/etc/passwd", kept / "link");
  for (const fs::path& p : {kept / "localstorage" / "app.localstorage", kept / "salt"})
    ::chmod(p.c_str(), 0444);
  // Folders lose write permission only after they are filled, since a normal user cannot add
  // entries to a 0555 folder.
  for (const fs::path& p : {kept / "localstorage", kept}) ::chmod(p.c_str(), 0555);
  const fs::path copy = root_ / "tmp" / "Veilora-kept-profile";
  fs::create_directories(copy);
  // This file has no counterpart in the source, so it shows whether the old copy is replaced or
  // merely written over.
  write(copy / "old", "from the last start");

  ASSERT_TRUE(platform_->copy_folder_tree(kept.string(), copy.string()));
  EXPECT_EQ(read(copy / "localstorage" / "app.localstorage"), "stored");
  EXPECT_EQ(read(copy / "salt"), "pepper");
  // The copy does not inherit the source's modes: 0555 folders become 0700 and 0444 files become
  // 0600, so the owner can write to everything and nobody else can read it.
  EXPECT_EQ(entry(copy).mode, 0700u);
  EXPECT_EQ(entry(copy / "localstorage").mode, 0700u);
  EXPECT_EQ(entry(copy / "salt").mode, 0600u);
  EXPECT_FALSE(entry(copy / "link").exists);
  EXPECT_FALSE(entry(copy / "old").exists);

  // Nothing to copy from: no copy.
  EXPECT_FALSE(platform_->copy_folder_tree((root_ / "missing").string(), copy.string()));
  // Gives the owner write permission back, without which a normal user could not remove the
  // entries inside.
  for (const fs::path& p : {kept / "localstorage", kept}) ::chmod(p.c_str(), 0755);
}

TEST_F(LinuxDataFolderTest, PathsAndEnvironment) {
  // The kernel's link to the running program, resolved to a real path, is an independent source
  // for the expected value.
  EXPECT_EQ(platform_->executable_path(), fs::canonical("/proc/self/exe").string());

  // The parent is found by text, and extra slashes do not count: "/opt//veilora" and
  // "/opt/veilora/" both give "/opt". std::filesystem's parent_path differs here, giving
  // "/opt/veilora" for the trailing slash and "/" for the root. A bare name and the root have no
  // parent, which ends any upward walk.
  const std::vector<std::pair<std::string, std::optional<std::string>>> parents = {
      {"/opt/veilora/veilora", "/opt/veilora"},
      {"/veilora", "/"},
      {"/opt//veilora", "/opt"},
      {"/opt/veilora/", "/opt"},
      {"veilora", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& [path, parent] : parents) EXPECT_EQ(platform_->parent_folder(path), parent) << path;
  EXPECT_EQ(platform_->join("/opt/veilora", "data"), "/opt/veilora/data");
  // The root already ends in a slash, so no second one may be added.
  EXPECT_EQ(platform_->join("/", "data"), "/data");

  ::setenv("XDG_DATA_HOME", "/home/zo\xc3\xab", 1);
  // The bytes c3 ab are one valid two-byte UTF-8 character, so the value comes back unchanged.
  EXPECT_EQ(platform_->read_environment("XDG_DATA_HOME"), "/home/zo\xc3\xab");
  ::setenv("XDG_DATA_HOME", "/home/zo\xeb", 1);  // Latin-1, not UTF-8
  // The lone byte eb announces a three-byte character that never follows. Such a value is reported
  // just like an unset one, which is why the choice above falls back to HOME.
  EXPECT_EQ(platform_->read_environment("XDG_DATA_HOME"), std::nullopt);
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(platform_->read_environment("XDG_DATA_HOME"), std::nullopt);
}

}  // namespace
}  // namespace veilora
