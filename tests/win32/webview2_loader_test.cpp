// Finding the WebView2 runtime: the order of the candidates against a
// scripted system, then real loading of the fake runtime DLL from real
// folders.
#include "webview2_loader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "fake_webview2_support.hpp"

namespace veilora::shell::win32 {
namespace {

const std::wstring WOW =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring HKLM_KEY =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring HKCU_KEY =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

class ScriptedPlatform : public RuntimePlatform {
 public:
  std::optional<std::wstring> exe = L"C:\\apps\\veilora";
  std::set<std::wstring> files;
  std::map<std::pair<Hive, std::wstring>, std::map<std::wstring, std::wstring>> keys;
  std::map<std::wstring, std::wstring> env{{L"ProgramFiles(x86)", L"C:\\Program Files (x86)"},
                                           {L"ProgramFiles", L"C:\\Program Files"},
                                           {L"LOCALAPPDATA", L"C:\\Users\\me\\AppData\\Local"}};

  std::optional<std::wstring> executable_folder() override { return exe; }
  bool file_exists(const std::wstring& path) override { return files.count(path) > 0; }
  std::optional<std::wstring> registry_string(Hive hive, const std::wstring& key,
                                              const std::wstring& value) override {
    auto k = keys.find({hive, key});
    if (k == keys.end()) return std::nullopt;
    auto v = k->second.find(value);
    if (v == k->second.end()) return std::nullopt;
    return v->second;
  }
  std::optional<std::wstring> environment(const std::wstring& name) override {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
};

std::wstring client_dll(const std::wstring& version_folder) {
  return version_folder + L"\\EBWebView\\" + std::wstring(process_architecture()) +
         L"\\EmbeddedBrowserWebView.dll";
}

TEST(WebView2Discovery, ArchitectureOfThisBuild) {
  EXPECT_EQ(process_architecture(), L"x64");
}

TEST(WebView2Discovery, LoaderBesideTheExecutableComesFirst) {
  ScriptedPlatform p;
  p.files = {L"C:\\apps\\veilora\\WebView2Loader.dll", client_dll(L"D:\\rt\\120.0.1.2")};
  p.keys[{Hive::current_user, HKCU_KEY}] = {{L"pv", L"120.0.1.2"}, {L"location", L"D:\\rt"}};
  auto found = runtime_candidates(p);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, RuntimeCandidate::Kind::loader_beside);
  EXPECT_EQ(found[0].dll, L"C:\\apps\\veilora\\WebView2Loader.dll");
  EXPECT_EQ(found[1].kind, RuntimeCandidate::Kind::installed_client);
  EXPECT_EQ(found[1].dll, client_dll(L"D:\\rt\\120.0.1.2"));
  EXPECT_EQ(found[1].version, L"120.0.1.2");
}

TEST(WebView2Discovery, ClientKeysInTheirOrder) {
  ScriptedPlatform p;
  p.keys[{Hive::current_user, HKCU_KEY}] = {{L"pv", L"3.0.0.0"}, {L"location", L"D:\\user"}};
  p.keys[{Hive::local_machine, HKLM_KEY}] = {{L"pv", L"2.0.0.0"}, {L"location", L"D:\\machine"}};
  p.keys[{Hive::local_machine, WOW}] = {{L"pv", L"1.0.0.0"}, {L"location", L"D:\\wow"}};
  p.files = {client_dll(L"D:\\user\\3.0.0.0"), client_dll(L"D:\\machine\\2.0.0.0"),
             client_dll(L"D:\\wow\\1.0.0.0")};
  auto found = runtime_candidates(p);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].version, L"1.0.0.0");
  EXPECT_EQ(found[0].source, L"HKLM\\" + WOW);
  EXPECT_EQ(found[1].version, L"2.0.0.0");
  EXPECT_EQ(found[2].version, L"3.0.0.0");
  EXPECT_EQ(found[2].source, L"HKCU\\" + HKCU_KEY);
}

// A key without "location" points to the standard installation folder of its
// scope.
TEST(WebView2Discovery, StandardFoldersWithoutLocation) {
  ScriptedPlatform p;
  p.keys[{Hive::local_machine, WOW}] = {{L"pv", L"1.2.3.4"}};
  p.keys[{Hive::current_user, HKCU_KEY}] = {{L"pv", L"5.6.7.8"}};
  p.files = {client_dll(L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\1.2.3.4"),
             client_dll(L"C:\\Users\\me\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\5.6.7.8")};
  auto found = runtime_candidates(p);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].dll,
            client_dll(L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\1.2.3.4"));
  EXPECT_EQ(found[1].dll,
            client_dll(L"C:\\Users\\me\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\5.6.7.8"));
}

// Stale or incomplete registrations are not runtimes.
TEST(WebView2Discovery, UnusableRegistrationsAreSkipped) {
  struct Case {
    const char* what;
    std::map<std::wstring, std::wstring> values;
    bool dll_present;
  };
  const Case cases[] = {
      {"no pv", {{L"location", L"D:\\rt"}}, true},
      {"empty pv", {{L"pv", L""}, {L"location", L"D:\\rt"}}, true},
      {"uninstalled (0.0.0.0)", {{L"pv", L"0.0.0.0"}, {L"location", L"D:\\rt"}}, true},
      {"no DLL in the version's folder", {{L"pv", L"9.9.9.9"}, {L"location", L"D:\\rt"}}, false},
  };
  for (const auto& c : cases) {
    ScriptedPlatform p;
    p.keys[{Hive::current_user, HKCU_KEY}] = c.values;
    if (c.dll_present)
      p.files = {client_dll(L"D:\\rt\\0.0.0.0"), client_dll(L"D:\\rt\\"), client_dll(L"D:\\rt\\9.9.9.9")};
    EXPECT_TRUE(runtime_candidates(p).empty()) << c.what;
  }
}

TEST(WebView2Discovery, NothingAtAll) {
  ScriptedPlatform p;
  p.exe = std::nullopt;
  EXPECT_TRUE(runtime_candidates(p).empty());
  EXPECT_FALSE(load_runtime(p).has_value());
}

// ---------------------------------------------------------------- real DLLs

class WebView2Loading : public ::testing::Test {
 protected:
  void SetUp() override { root_ = fake::make_temp_folder(L"loader"); }
  void TearDown() override { fake::remove_tree(root_); }
  std::wstring root_;
};

TEST_F(WebView2Loading, LoaderBesideAsksItForTheVersion) {
  ScriptedPlatform p;
  p.exe = root_;
  const std::wstring dll = root_ + L"\\WebView2Loader.dll";
  ASSERT_TRUE(fake::copy_fake_runtime(dll));
  p.files = {dll};
  auto runtime = load_runtime(p);
  ASSERT_TRUE(runtime.has_value());
  EXPECT_EQ(runtime->candidate.kind, RuntimeCandidate::Kind::loader_beside);
  EXPECT_EQ(runtime->version, fake::VERSION);
  EXPECT_NE(runtime->loader_create, nullptr);
}

TEST_F(WebView2Loading, InstalledClientTakesTheRegisteredVersion) {
  ScriptedPlatform p;
  p.exe = root_;  // no loader there
  const std::wstring dll = client_dll(root_ + L"\\77.0.0.1");
  ASSERT_TRUE(fake::copy_fake_runtime(dll));
  p.keys[{Hive::current_user, HKCU_KEY}] = {{L"pv", L"77.0.0.1"}, {L"location", root_}};
  p.files = {dll};
  auto runtime = load_runtime(p);
  ASSERT_TRUE(runtime.has_value());
  EXPECT_EQ(runtime->candidate.kind, RuntimeCandidate::Kind::installed_client);
  EXPECT_EQ(runtime->version, L"77.0.0.1");
  EXPECT_NE(runtime->client_create, nullptr);
}

// A DLL without the expected exports is not a runtime; the next candidate is
// tried, and the reason is reported.
TEST_F(WebView2Loading, DllWithoutTheExportsFallsThrough) {
  ScriptedPlatform p;
  p.exe = root_;
  const std::wstring loader = root_ + L"\\WebView2Loader.dll";
  ASSERT_TRUE(fake::copy_system_dll(L"version.dll", loader));
  const std::wstring client = client_dll(root_ + L"\\5.0.0.0");
  ASSERT_TRUE(fake::copy_fake_runtime(client));
  p.files = {loader, client};
  p.keys[{Hive::local_machine, HKLM_KEY}] = {{L"pv", L"5.0.0.0"}, {L"location", root_}};
  std::vector<std::wstring> tried;
  auto runtime = load_runtime(p, &tried);
  ASSERT_TRUE(runtime.has_value());
  EXPECT_EQ(runtime->candidate.kind, RuntimeCandidate::Kind::installed_client);
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_NE(tried[0].find(L"lacks the loader's exports"), std::wstring::npos);
}

// The system platform reads the real registry and files.
TEST_F(WebView2Loading, SystemPlatformReadsTheRegistry) {
  const std::wstring key = L"Software\\VeiloraTest\\" + fake::unique_name();
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"pv", REG_SZ, L"1.2.3.4", 16), ERROR_SUCCESS);
  auto& platform = system_runtime_platform();
  EXPECT_EQ(platform.registry_string(Hive::current_user, key, L"pv"),
            std::optional<std::wstring>(L"1.2.3.4"));
  EXPECT_FALSE(platform.registry_string(Hive::current_user, key, L"location").has_value());
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  ASSERT_TRUE(platform.executable_folder().has_value());
  EXPECT_TRUE(platform.file_exists(fake::fake_runtime_path()));
  EXPECT_FALSE(platform.file_exists(*platform.executable_folder()));  // a folder is not a file
}

}  // namespace
}  // namespace veilora::shell::win32
