// The Windows data-folder platform on real files under wine: the executable's
// path, LOCALAPPDATA, the temporary folder, the Windows path rules, wide file
// calls, and the whole choice with its four candidates.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "data_folder.hpp"
#include "wide.hpp"

namespace veilora {
namespace {

using shell::win32::narrow;
using shell::win32::widen;

bool exists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void write_file(const std::string& path, std::string_view bytes) {
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD taken = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &taken, nullptr));
  CloseHandle(file);
}

std::optional<std::string> read_file(const std::string& path) {
  HANDLE file =
      CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes(4096, '\0');
  DWORD taken = 0;
  const bool read = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &taken, nullptr);
  CloseHandle(file);
  if (!read) return std::nullopt;
  bytes.resize(taken);
  return bytes;
}

void remove_tree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(child);
      } else {
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

std::optional<std::wstring> environment(const wchar_t* name) {
  wchar_t buffer[32768];
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::wstring(buffer, length);
}

void set_environment(const wchar_t* name, const std::optional<std::wstring>& value) {
  SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

// A fresh folder of its own for each test (with a name only wide calls can
// spell), and the variables the choice reads put back afterwards.
class WindowsDataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform = native_data_folder_platform();
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    root_wide = std::wstring(temp) + L"veilora-test-\u6D4B\u8BD5-" + std::to_wstring(GetCurrentProcessId()) +
                L"-" + std::to_wstring(++serial);
    remove_tree(root_wide);
    ASSERT_TRUE(CreateDirectoryW(root_wide.c_str(), nullptr));
    root = *narrow(root_wide);
    for (const wchar_t* name : {L"LOCALAPPDATA", L"TMP", L"TEMP", L"WEBVIEW2_USER_DATA_FOLDER"})
      saved[name] = environment(name);
    wchar_t cwd[MAX_PATH + 1];
    saved_cwd.assign(cwd, GetCurrentDirectoryW(MAX_PATH + 1, cwd));
  }

  void TearDown() override {
    for (const auto& [name, value] : saved) set_environment(name.c_str(), value);
    SetCurrentDirectoryW(saved_cwd.c_str());
    remove_tree(root_wide);
  }

  std::string in_root(const std::string& name) const { return root + "\\" + name; }

  static inline int serial = 0;
  std::unique_ptr<DataFolderPlatform> platform;
  std::wstring root_wide;
  std::string root;
  std::map<std::wstring, std::optional<std::wstring>> saved;
  std::wstring saved_cwd;
};

TEST_F(WindowsDataFolderTest, PathRules) {
  struct Parent {
    std::string path;
    std::optional<std::string> parent;
  };
  const Parent parents[] = {
      {"C:\\Program Files\\Veilora\\veilora.exe", "C:\\Program Files\\Veilora"},
      {"C:\\veilora.exe", "C:\\"},
      {"Z:\\a\\b\\\\", "Z:\\a"},
      {"C:/tools/veilora.exe", "C:/tools"},
      {"\\\\server\\share\\veilora.exe", "\\\\server\\share"},
      {"\\veilora.exe", "\\"},
      {"veilora.exe", std::nullopt},
      {"C:veilora.exe", std::nullopt},
      {"C:\\", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : parents) EXPECT_EQ(platform->parent_folder(c.path), c.parent) << c.path;

  EXPECT_EQ(platform->join("C:\\Users\\ann", "Veilora"), "C:\\Users\\ann\\Veilora");
  EXPECT_EQ(platform->join("C:\\Users\\ann\\", "Veilora"), "C:\\Users\\ann\\Veilora");
  EXPECT_EQ(platform->join("C:/Users/ann/", "Veilora"), "C:/Users/ann/Veilora");
  EXPECT_EQ(platform->join("rel", "Veilora"), "rel\\Veilora");
  EXPECT_EQ(platform->fixed_last_candidate(), "D:\\OstrelData\\Veilora");
  ASSERT_EQ(platform->user_data_roots().size(), 1u);
  EXPECT_EQ(platform->user_data_roots()[0].variable, "LOCALAPPDATA");
  EXPECT_EQ(platform->user_data_roots()[0].relative, "");
}

TEST_F(WindowsDataFolderTest, ExecutablePathIsThisProgramsFullPath) {
  auto path = platform->executable_path();
  ASSERT_TRUE(path);
  wchar_t own[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH + 1);
  EXPECT_EQ(*path, *narrow(std::wstring(own, length)));
  EXPECT_EQ(path->substr(path->size() - std::string_view("veilora_win32_tests.exe").size()),
            "veilora_win32_tests.exe");
  ASSERT_GE(path->size(), 3u);
  EXPECT_EQ(path->substr(1, 2), ":\\");
}

TEST_F(WindowsDataFolderTest, EnvironmentIsReadAsUnicode) {
  SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
  EXPECT_EQ(platform->read_environment("LOCALAPPDATA"), std::nullopt);
  SetEnvironmentVariableW(L"LOCALAPPDATA", L"");
  EXPECT_EQ(platform->read_environment("LOCALAPPDATA"), std::optional<std::string>(""));
  SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\m\u00FCller\\AppData\\Local");
  EXPECT_EQ(platform->read_environment("LOCALAPPDATA"), "C:\\Users\\m\xC3\xBCller\\AppData\\Local");
  const std::wstring long_value(5000, L'x');
  SetEnvironmentVariableW(L"LOCALAPPDATA", long_value.c_str());
  EXPECT_EQ(platform->read_environment("LOCALAPPDATA"), std::string(5000, 'x'));
  const wchar_t unpaired[] = {L'C', L':', wchar_t(0xD800), L'x', 0};
  SetEnvironmentVariableW(L"LOCALAPPDATA", unpaired);
  EXPECT_EQ(platform->read_environment("LOCALAPPDATA"), std::nullopt);
}

TEST_F(WindowsDataFolderTest, TemporaryFolderIsTheSystemsWithItsBackslash) {
  wchar_t expected[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, expected);
  auto folder = platform->temporary_folder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, *narrow(std::wstring(expected, length)));
  EXPECT_EQ(folder->back(), '\\');

  // It follows TMP, as the system's own rule says.
  SetEnvironmentVariableW(L"TMP", root_wide.c_str());
  EXPECT_EQ(platform->temporary_folder(), root + "\\");
}

TEST_F(WindowsDataFolderTest, FolderTreeIsCreatedStepByStep) {
  const std::string deep = in_root("a\\\u00FC\\\xE6\xB5\x8B");
  ASSERT_TRUE(platform->create_folder_tree(deep));
  EXPECT_TRUE(is_folder(deep));
  EXPECT_TRUE(platform->create_folder_tree(deep)) << "an existing folder";
  EXPECT_TRUE(platform->create_folder_tree(in_root("b/c")));
  EXPECT_TRUE(is_folder(in_root("b\\c")));

  write_file(in_root("file"), "x");
  EXPECT_FALSE(platform->create_folder_tree(in_root("file"))) << "a file is no folder";
  EXPECT_FALSE(platform->create_folder_tree(in_root("file\\below")));
  EXPECT_FALSE(platform->create_folder_tree(""));
}

TEST_F(WindowsDataFolderTest, OpenedFileIsEmptiedSharedAndTakesTheBytes) {
  const std::string path = in_root("probe \u00FC");
  write_file(path, "old contents");
  auto file = platform->open_for_writing(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(read_file(path), "") << "emptied on open";

  // Others may read, write and delete it while it is open.
  HANDLE other = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);

  EXPECT_EQ(platform->write(*file, "ok"), std::optional<std::size_t>(2));
  platform->close(*file);
  EXPECT_EQ(read_file(path), "ok");
  EXPECT_TRUE(platform->delete_file(path));
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(platform->delete_file(path));
  EXPECT_FALSE(platform->open_for_writing(in_root("missing\\probe")));
}

TEST_F(WindowsDataFolderTest, ProbeLeavesNoProbeFile) {
  const std::string folder = in_root("Veilora \xE6\xB5\x8B");
  EXPECT_TRUE(probe_writable(folder, *platform));
  EXPECT_TRUE(is_folder(folder));
  EXPECT_FALSE(exists(folder + "\\.write-probe"));

  write_file(in_root("blocked"), "x");
  EXPECT_FALSE(probe_writable(in_root("blocked\\Veilora"), *platform));

  // A probe file that cannot be opened for writing: here a folder of that
  // name (wine, run as root, opens even read-only files for writing).
  ASSERT_TRUE(CreateDirectoryW(widen(in_root("taken")).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(widen(in_root("taken\\.write-probe")).c_str(), nullptr));
  EXPECT_FALSE(probe_writable(in_root("taken"), *platform));
}

TEST_F(WindowsDataFolderTest, ProfileVariableIsSetForThisProcess) {
  const std::string base = in_root("base");
  ASSERT_TRUE(prepare_data_folder(DataFolderChoice{base}, *platform));
  EXPECT_TRUE(is_folder(base));
  EXPECT_EQ(environment(L"WEBVIEW2_USER_DATA_FOLDER"), widen(base + "\\webview2"));
  EXPECT_FALSE(exists(base + "\\webview2")) << "the runtime makes the profile folder itself";
}

// The working copy of a kept profile: read-only files come out writable, an
// older copy is replaced.
TEST_F(WindowsDataFolderTest, CopyFolderTreeMakesAWritableCopy) {
  const std::string kept = in_root("kept\\webview2");
  ASSERT_TRUE(platform->create_folder_tree(kept + "\\localstorage"));
  write_file(kept + "\\localstorage\\app.localstorage", "stored");
  ASSERT_TRUE(
      SetFileAttributesW(widen(kept + "\\localstorage\\app.localstorage").c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string copy = in_root("Veilora-kept-profile");
  ASSERT_TRUE(platform->create_folder_tree(copy));
  write_file(copy + "\\old", "from the last start");

  ASSERT_TRUE(platform->copy_folder_tree(kept, copy));
  EXPECT_EQ(read_file(copy + "\\localstorage\\app.localstorage"), "stored");
  const DWORD attributes = GetFileAttributesW(widen(copy + "\\localstorage\\app.localstorage").c_str());
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_FALSE(exists(copy + "\\old"));
  EXPECT_FALSE(platform->copy_folder_tree(in_root("missing"), copy));
}

// The native platform with the executable placed where a test wants it.
class PlacedExecutable final : public DataFolderPlatform {
 public:
  PlacedExecutable(DataFolderPlatform& real, std::optional<std::string> executable)
      : real_(real), executable_(std::move(executable)) {}
  std::optional<std::string> executable_path() override { return executable_; }
  std::optional<std::string> read_environment(const std::string& n) override {
    return real_.read_environment(n);
  }
  std::optional<std::string> temporary_folder() override { return real_.temporary_folder(); }
  std::optional<std::string> parent_folder(const std::string& p) override { return real_.parent_folder(p); }
  std::string join(const std::string& p, const std::string& n) override { return real_.join(p, n); }
  bool create_folder_tree(const std::string& p) override { return real_.create_folder_tree(p); }
  bool folder_exists(const std::string& p) override { return real_.folder_exists(p); }
  bool copy_folder_tree(const std::string& f, const std::string& t) override {
    return real_.copy_folder_tree(f, t);
  }
  std::optional<FileHandle> open_for_writing(const std::string& p) override {
    return real_.open_for_writing(p);
  }
  std::optional<std::size_t> write(FileHandle f, std::string_view b) override { return real_.write(f, b); }
  void close(FileHandle f) override { real_.close(f); }
  bool delete_file(const std::string& p) override { return real_.delete_file(p); }
  bool set_environment(const std::string& n, const std::string& v) override {
    return real_.set_environment(n, v);
  }
  std::vector<UserDataRoot> user_data_roots() override { return real_.user_data_roots(); }
  std::string fixed_last_candidate() override { return real_.fixed_last_candidate(); }

 private:
  DataFolderPlatform& real_;
  std::optional<std::string> executable_;
};

TEST_F(WindowsDataFolderTest, ChoiceWalksTheFourCandidates) {
  write_file(in_root("file"), "x");
  const std::string unwritable = in_root("file");  // folders cannot be made below a file
  const std::wstring tmp_wide = root_wide + L"\\tmp";
  CreateDirectoryW(tmp_wide.c_str(), nullptr);
  SetEnvironmentVariableW(L"TMP", tmp_wide.c_str());
  SetEnvironmentVariableW(L"LOCALAPPDATA", widen(in_root("local")).c_str());
  ASSERT_TRUE(SetCurrentDirectoryW(root_wide.c_str()));

  struct Case {
    const char* name;
    std::optional<std::string> executable;
    std::optional<std::wstring> local_app_data;  // nothing: unset
    std::optional<std::wstring> tmp;
    std::string chosen;
  };
  const Case cases[] = {
      {"beside the executable", in_root("portable\\veilora.exe"), widen(in_root("local")), tmp_wide,
       in_root("portable\\data")},
      {"executable folder not writable", unwritable + "\\veilora.exe", widen(in_root("local")), tmp_wide,
       in_root("local\\Veilora")},
      {"no executable path", std::nullopt, widen(in_root("local")), tmp_wide, in_root("local\\Veilora")},
      {"LOCALAPPDATA blank", unwritable + "\\veilora.exe", std::wstring(L" \t\u3000"), tmp_wide,
       in_root("tmp\\Veilora")},
      {"LOCALAPPDATA unset", unwritable + "\\veilora.exe", std::nullopt, tmp_wide, in_root("tmp\\Veilora")},
      {"LOCALAPPDATA relative", unwritable + "\\veilora.exe", std::wstring(L"rel"), tmp_wide, "rel\\Veilora"},
      {"nothing writable", unwritable + "\\veilora.exe", widen(unwritable), widen(unwritable),
       "D:\\OstrelData\\Veilora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_environment(L"LOCALAPPDATA", c.local_app_data);
    set_environment(L"TMP", c.tmp);
    PlacedExecutable placed(*platform, c.executable);
    const std::string chosen = choose_data_folder(placed).folder;
    EXPECT_EQ(chosen, c.chosen);
    if (chosen != "D:\\OstrelData\\Veilora") {
      EXPECT_TRUE(is_folder(chosen));
      EXPECT_FALSE(exists(chosen + "\\.write-probe"));
    }
  }
  EXPECT_TRUE(is_folder(in_root("rel\\Veilora"))) << "relative to the current folder";
  // A passing first candidate leaves the later ones untouched.
  EXPECT_FALSE(exists(in_root("local\\Veilora")) && exists(in_root("local\\Veilora\\.write-probe")));
}

TEST_F(WindowsDataFolderTest, PassingExecutableFolderLeavesTheOthersUntouched) {
  SetEnvironmentVariableW(L"LOCALAPPDATA", widen(in_root("local")).c_str());
  SetEnvironmentVariableW(L"TMP", widen(in_root("tmp")).c_str());
  PlacedExecutable placed(*platform, in_root("portable\\veilora.exe"));
  EXPECT_EQ(choose_data_folder(placed).folder, in_root("portable\\data"));
  EXPECT_FALSE(exists(in_root("local")));
  EXPECT_FALSE(exists(in_root("tmp")));
}

// The program itself, copied into a folder of its own as a portable copy:
// its data folder is made beside it.
TEST_F(WindowsDataFolderTest, PortableCopyKeepsItsDataBesideIt) {
  wchar_t own[MAX_PATH + 1];
  const std::wstring tests_exe(own, GetModuleFileNameW(nullptr, own, MAX_PATH + 1));
  const std::wstring program = tests_exe.substr(0, tests_exe.find_last_of(L'\\')) + L"\\veilora.exe";
  const std::wstring copy = root_wide + L"\\portable\\veilora.exe";
  ASSERT_TRUE(CreateDirectoryW((root_wide + L"\\portable").c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(program.c_str(), copy.c_str(), TRUE)) << "veilora.exe beside the tests";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + copy + L"\"";
  ASSERT_TRUE(CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             root_wide.c_str(), &startup, &process));
  // Whatever it does next, the data folder comes first. Without a display
  // start-up then fails and the copy ends; with one it stays in the
  // missing-runtime dialog, long past the probe.
  WaitForSingleObject(process.hProcess, 30000);
  EXPECT_TRUE(is_folder(in_root("portable\\data")));
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_FALSE(exists(in_root("portable\\data\\.write-probe")));
}

}  // namespace
}  // namespace veilora
