// veilora.exe's resources as Windows reads them: the version resource
// through GetFileVersionInfoW, the icon group 32512 through the resource
// calls, the manifest. veilora.exe is built beside this test program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "identity_config.hpp"
#include "wide.hpp"

namespace veilora::shell::win32 {
namespace {

std::wstring program_path() {
  wchar_t own[MAX_PATH + 1];
  const std::wstring tests(own, GetModuleFileNameW(nullptr, own, MAX_PATH + 1));
  return tests.substr(0, tests.find_last_of(L'\\')) + L"\\veilora.exe";
}

std::vector<unsigned char> version_block() {
  const std::wstring path = program_path();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<unsigned char> block(size);
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) block.clear();
  return block;
}

TEST(Resources, VersionResourceCarriesTheIdentity) {
  auto block = version_block();
  ASSERT_FALSE(block.empty()) << "no version resource in veilora.exe";

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD ms = MAKELONG(VEILORA_VERSION_MINOR, VEILORA_VERSION_MAJOR);
  const DWORD ls = MAKELONG(0, VEILORA_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, ms);
  EXPECT_EQ(fixed->dwFileVersionLS, ls);
  EXPECT_EQ(fixed->dwProductVersionMS, ms);
  EXPECT_EQ(fixed->dwProductVersionLS, ls);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));

  struct Translation {
    WORD language, code_page;
  }* translations = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translations), &length));
  ASSERT_EQ(length, sizeof(Translation));
  EXPECT_EQ(translations[0].language, 0x0000);
  EXPECT_EQ(translations[0].code_page, 0x04b0);

  const std::pair<const wchar_t*, std::string> strings[] = {
      {L"CompanyName", VEILORA_COMPANY},    {L"FileDescription", VEILORA_PRODUCT_NAME},
      {L"FileVersion", VEILORA_VERSION},    {L"ProductName", VEILORA_PRODUCT_NAME},
      {L"ProductVersion", VEILORA_VERSION},
  };
  for (const auto& [key, expected] : strings) {
    wchar_t* value = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << narrow(key).value_or("?");
    EXPECT_EQ(narrow(value), expected) << narrow(key).value_or("?");
  }
  // The identity says which: product 1.0.1, company ostrel.
  EXPECT_STREQ(VEILORA_VERSION, "1.0.1");
  EXPECT_STREQ(VEILORA_COMPANY, "ostrel");
}

#pragma pack(push, 2)
struct GroupEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
struct GroupHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

class ProgramModule : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryExW(program_path().c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override { FreeLibrary(module); }

  std::string resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return std::string(bytes, SizeofResource(module, found));
  }

  HMODULE module = nullptr;
};

TEST_F(ProgramModule, IconGroupHoldsSevenPngSizes) {
  const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  ASSERT_GE(group.size(), sizeof(GroupHeader));
  GroupHeader header;
  std::memcpy(&header, group.data(), sizeof header);
  EXPECT_EQ(header.type, 1);
  ASSERT_EQ(header.count, 7);
  ASSERT_EQ(group.size(), sizeof(GroupHeader) + header.count * sizeof(GroupEntry));

  std::vector<int> sizes;
  for (int i = 0; i < header.count; ++i) {
    GroupEntry entry;
    std::memcpy(&entry, group.data() + sizeof(GroupHeader) + i * sizeof(GroupEntry), sizeof entry);
    const int size = entry.width == 0 ? 256 : entry.width;
    sizes.push_back(size);
    EXPECT_EQ(entry.width, entry.height) << size;
    EXPECT_EQ(entry.bit_count, 32) << size;
    const std::string image = resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
    ASSERT_EQ(image.size(), entry.bytes) << size;
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n") << size << " is not stored as PNG";
    // The PNG's own header says the same size.
    ASSERT_GE(image.size(), 24u);
    const auto be32 = [&](std::size_t at) {
      return (unsigned(static_cast<unsigned char>(image[at])) << 24) |
             (unsigned(static_cast<unsigned char>(image[at + 1])) << 16) |
             (unsigned(static_cast<unsigned char>(image[at + 2])) << 8) |
             unsigned(static_cast<unsigned char>(image[at + 3]));
    };
    EXPECT_EQ(be32(16), unsigned(size));
    EXPECT_EQ(be32(20), unsigned(size));
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST_F(ProgramModule, IconLoadsAtTheSystemIconSize) {
  HICON icon =
      static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(32512), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                    GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_NE(info.hbmColor, nullptr) << "a colour icon, not a monochrome one";
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXICON));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

TEST_F(ProgramModule, ManifestAsksForCommonControlsPerMonitorDpiAndTheCallersRights) {
  const std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  for (const char* part :
       {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "processorArchitecture=\"*\"",
        "language=\"*\"", "<dpiAwareness", ">PerMonitorV2<", "level=\"asInvoker\""}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace veilora::shell::win32
