// The data-folder platform on Windows. The candidates, in order:
//   1. <folder of the executable (GetModuleFileNameW)>\data
//   2. %LOCALAPPDATA%\Veilora
//   3. <temporary folder (GetTempPath2W where the system has it, else
//      GetTempPathW)>\Veilora
//   4. D:\OstrelData\Veilora, used without a probe
// Every file call is a wide one, so any folder name the system allows works.
#include <windows.h>

#include <filesystem>
#include <string>

#include "data_folder.hpp"
#include "folder_tree.hpp"
#include "wide.hpp"

namespace veilora {
namespace {

using shell::win32::narrow;
using shell::win32::widen;

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}
bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder holding `path`, by the Windows rule: "C:\dir\file" -> "C:\dir",
// "C:\file" -> "C:\", "\\server\share\file" -> "\\server\share"; nothing for a
// bare name or a root.
template <typename Text>
std::optional<Text> parent_of(const Text& path) {
  std::size_t end = path.size();
  while (end > 0 && is_separator(path[end - 1])) --end;
  if (end == 0) return std::nullopt;
  std::size_t cut = end;
  while (cut > 0 && !is_separator(path[cut - 1])) --cut;
  if (cut == 0) return std::nullopt;  // a bare name, or "C:name"
  std::size_t parent_end = cut - 1;
  while (parent_end > 0 && is_separator(path[parent_end - 1])) --parent_end;
  if (parent_end == 0)
    return cut == 1 ? std::optional<Text>(path.substr(0, 1)) : std::nullopt;  // "\file"; "\\server"
  // A drive root keeps its separator: "C:" alone would mean that drive's current folder.
  if (parent_end == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, parent_end);
}

bool make_folder(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS && is_folder(path);
}

bool make_folder_tree(const std::wstring& path) {
  if (path.empty()) return false;
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) return is_folder(path);
  auto parent = parent_of(path);
  if (!parent || *parent == path) return false;
  return make_folder_tree(*parent) && make_folder(path);
}

// The temporary folder for this user. GetTempPath2W (newer systems) keeps
// processes running as SYSTEM out of the shared folder; it is looked up at
// run time since older systems lack it.
std::optional<std::wstring> system_temporary_folder() {
  using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const auto get_temp_path2 = reinterpret_cast<GetTempPath2>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length =
      get_temp_path2 != nullptr ? get_temp_path2(MAX_PATH + 1, buffer) : GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  return std::wstring(buffer, length);
}

class WindowsDataFolderPlatform final : public DataFolderPlatform {
 public:
  std::optional<std::string> executable_path() override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return std::nullopt;
      if (length < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(length);
        return narrow(buffer);
      }
      if (buffer.size() >= 32768) return std::nullopt;  // longer than any path the system allows
      buffer.resize(buffer.size() * 2);
    }
  }

  std::optional<std::string> read_environment(const std::string& name) override {
    const std::wstring wide_name = widen(name);
    std::wstring value(128, L'\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      const DWORD length =
          GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (length < value.size()) {
        value.resize(length);
        return narrow(value);
      }
      value.resize(length);  // the size it needs, terminator included
    }
  }

  std::optional<std::string> temporary_folder() override {
    auto folder = system_temporary_folder();
    if (!folder) return std::nullopt;
    return narrow(*folder);
  }

  std::optional<std::string> parent_folder(const std::string& path) override { return parent_of(path); }

  std::string join(const std::string& path, const std::string& name) override {
    if (!path.empty() && is_separator(path.back())) return path + name;
    return path + "\\" + name;
  }

  bool create_folder_tree(const std::string& path) override { return make_folder_tree(widen(path)); }

  bool folder_exists(const std::string& path) override { return is_folder(widen(path)); }

  bool copy_folder_tree(const std::string& from, const std::string& to) override {
    namespace fs = std::filesystem;
    return veilora::copy_folder_tree(fs::path(widen(from)), fs::path(widen(to)),
                                     {[](const fs::path& path) { return make_folder_tree(path.wstring()); },
                                      [](const fs::path& path) {
                                        std::error_code error;
                                        return fs::create_directory(path, error);
                                      },
                                      [](const fs::path& path) {
                                        // The read-only attribute comes along with the file; the copy is for
                                        // writing.
                                        std::error_code error;
                                        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add,
                                                        error);
                                        return !error;
                                      }});
  }

  std::optional<FileHandle> open_for_writing(const std::string& path) override {
    HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    return static_cast<FileHandle>(reinterpret_cast<std::uintptr_t>(file));
  }

  std::optional<std::size_t> write(FileHandle file, std::string_view bytes) override {
    DWORD taken = 0;
    if (!WriteFile(handle(file), bytes.data(), static_cast<DWORD>(bytes.size()), &taken, nullptr))
      return std::nullopt;
    return taken;
  }

  void close(FileHandle file) override { CloseHandle(handle(file)); }

  bool delete_file(const std::string& path) override { return DeleteFileW(widen(path).c_str()) != 0; }

  bool set_environment(const std::string& name, const std::string& value) override {
    return SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str()) != 0;
  }

  std::vector<UserDataRoot> user_data_roots() override { return {{"LOCALAPPDATA", ""}}; }

  std::string fixed_last_candidate() override { return "D:\\OstrelData\\Veilora"; }

 private:
  static HANDLE handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(file));
  }
};

}  // namespace

std::unique_ptr<DataFolderPlatform> native_data_folder_platform() {
  return std::make_unique<WindowsDataFolderPlatform>();
}

}  // namespace veilora
