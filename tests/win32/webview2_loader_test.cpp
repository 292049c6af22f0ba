// Finding the WebView2 runtime: the order of the candidates against a
// scripted system, then real loading of the fake runtime DLL from real
// folders.
#include "webview2_loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "fake_webview2_support.hpp"
#include "wide.hpp"

namespace veilora::shell::win32 {
namespace {

// Tests runtime discovery in two layers. ScriptedPlatform answers questions about files, registry,
// environment and versions from plain containers, so the candidates and their order can be checked
// without touching the machine. The WebView2Loading tests then put real DLLs into a temporary
// folder, describe the same paths in the script and let load_runtime load them, so disk and script
// have to agree. The last test leaves the script out and asks the system platform itself.
const std::wstring WOW =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring HKLM_KEY =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// Spelled "Software" here and "SOFTWARE" in the machine keys. The real registry ignores case, but
// the scripted map compares exactly, so each constant has to match the spelling the discovery code
// asks for.
const std::wstring HKCU_KEY =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Has no defaults for files, keys or versions: whatever a test doesn't enter is absent. Nothing
// checks the entries against each other, so a test can register a version whose DLL doesn't exist,
// or the reverse.
class ScriptedPlatform : public RuntimePlatform {
 public:
  // Set by default, so a test that wants no executable folder has to clear it. The loading tests
  // point it at their temporary folder instead.
  std::optional<std::wstring> exe = L"C:\\apps\\veilora";
  // Full paths, matched character for character. A doubled backslash or a different case counts as
  // another file.
  std::set<std::wstring> files;
  // Outer key is hive plus key path, inner map is value name to data. The hive is part of the key,
  // so the same path under two hives stays two entries.
  std::map<std::pair<Hive, std::wstring>, std::map<std::wstring, std::wstring>> keys;
  std::map<std::wstring, std::wstring> versions;  // file versions
  std::map<std::wstring, std::wstring> env{{L"ProgramFiles(x86)", L"C:\\Program Files (x86)"},
                                           {L"ProgramFiles", L"C:\\Program Files"},
                                           {L"LOCALAPPDATA", L"C:\\Users\\me\\AppData\\Local"}};

  std::optional<std::wstring> executable_folder() override { return exe; }
  bool file_exists(const std::wstring& path) override { return files.count(path) > 0; }
  // A missing key and a missing value both give nullopt, while a value that is present but empty
  // gives an empty string. The "no pv" and "empty pv" cases below depend on that difference.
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
  std::optional<std::wstring> file_version(const std::wstring& path) override {
    auto it = versions.find(path);
    if (it == versions.end()) return std::nullopt;
    return it->second;
  }
  // A fixed-version runtime of `version` in `folder`.
  void fixed_runtime(const std::wstring& folder, const std::wstring& version) {
    files.insert(folder + L"\\msedgewebview2.exe");
    // Writes x64 out, where client_dll asks process_architecture(). The two paths meet only in an
    // x64 build, which ArchitectureOfThisBuild pins down.
    files.insert(folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    versions[folder + L"\\msedgewebview2.exe"] = version;
  }
};

// A version new enough for the program.
const std::wstring RECENT = L"120.0.2210.91";

size_t version_numbers_of(const std::wstring& v) {
  return static_cast<size_t>(std::count(v.begin(), v.end(), L'.')) + 1;
}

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
  // The machine key resolves through ProgramFiles(x86) and the user key through LOCALAPPDATA, both
  // taken from the default p.env. Changing those defaults breaks the expected paths.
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
    // Puts a DLL at the path each bad version would lead to, the empty one included, so that those
    // rows are refused for their version and not for a missing file. The last row leaves p.files
    // empty, so there the file is what is missing.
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

// A fixed-version runtime comes before the registry, the one the variable
// names before the one shipped beside the executable; the loader is pointed
// at the first of them.
TEST(WebView2Discovery, FixedVersionRuntimesBeforeTheRegistry) {
  ScriptedPlatform p;
  p.fixed_runtime(L"E:\\pinned", L"118.0.2088.76");
  p.fixed_runtime(L"C:\\apps\\veilora\\WebView2Runtime", L"119.0.2151.58");
  // The trailing backslash is deliberate. The script knows only E:\pinned\msedgewebview2.exe with
  // single separators, and browser_folder is expected back without the backslash.
  p.env[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"E:\\pinned\\";
  p.keys[{Hive::current_user, HKCU_KEY}] = {{L"pv", RECENT}, {L"location", L"D:\\rt"}};
  p.files.insert(client_dll(L"D:\\rt\\" + RECENT));
  auto found = runtime_candidates(p);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].kind, RuntimeCandidate::Kind::fixed_version);
  EXPECT_EQ(found[0].browser_folder, L"E:\\pinned");
  EXPECT_EQ(found[0].dll, client_dll(L"E:\\pinned"));
  EXPECT_EQ(found[0].version, L"118.0.2088.76");
  EXPECT_EQ(found[1].kind, RuntimeCandidate::Kind::fixed_version);
  EXPECT_EQ(found[1].browser_folder, L"C:\\apps\\veilora\\WebView2Runtime");
  EXPECT_EQ(found[1].version, L"119.0.2151.58");
  EXPECT_EQ(found[2].kind, RuntimeCandidate::Kind::installed_client);

  // Adding the loader puts a fourth candidate in front and leaves the others in place. It carries
  // the folder of the first fixed-version runtime, here E:\pinned.
  p.files.insert(L"C:\\apps\\veilora\\WebView2Loader.dll");
  found = runtime_candidates(p);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].kind, RuntimeCandidate::Kind::loader_beside);
  EXPECT_EQ(found[0].browser_folder, L"E:\\pinned");

  // Without the variable the loader takes the shipped one; a variable naming
  // a folder without the runtime's program names none.
  p.env[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = L"E:\\empty";
  // E:\empty has no msedgewebview2.exe in the script, so that candidate drops out and four become
  // three: the loader, the shipped runtime and the registered client.
  found = runtime_candidates(p);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].browser_folder, L"C:\\apps\\veilora\\WebView2Runtime");
  EXPECT_EQ(found[1].browser_folder, L"C:\\apps\\veilora\\WebView2Runtime");
  // Only the shipped one and the registry: no loader, no installed client.
  EXPECT_EQ(found[2].kind, RuntimeCandidate::Kind::installed_client);
}

TEST(WebView2Discovery, RuntimesBeforeCustomSchemesAreTooOld) {
  struct Case {
    const wchar_t* version;
    bool supported;
  };
  const Case cases[] = {
      {L"110.0.1587.40", true},
      {L"110.0.1587.41", true},
      {L"110.0.1588.0", true},
      {L"120.0.2210.91", true},
      {L"143.0.3650.80", true},
      {L"120.0.2210.91 beta", true},
      {L"110.0.1587.39", false},
      {L"109.0.1518.140", false},
      {L"86.0.622.38", false},
      {L"110.0.1587", false},
      {L"", false},
      {L"beta", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtime_version_supported(c.version), c.supported) << narrow(c.version).value_or("?");
  }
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
  // The script has no file version for this DLL, so the version expected below has to come from
  // the loaded DLL itself.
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
  // The folder name has to equal the registered pv, because the path is built from location and
  // pv.
  const std::wstring dll = client_dll(root_ + L"\\117.0.2045.1");
  ASSERT_TRUE(fake::copy_fake_runtime(dll));
  p.keys[{Hive::current_user, HKCU_KEY}] = {{L"pv", L"117.0.2045.1"}, {L"location", root_}};
  p.files = {dll};
  auto runtime = load_runtime(p);
  ASSERT_TRUE(runtime.has_value());
  EXPECT_EQ(runtime->candidate.kind, RuntimeCandidate::Kind::installed_client);
  EXPECT_EQ(runtime->version, L"117.0.2045.1");
  EXPECT_NE(runtime->client_create, nullptr);
  EXPECT_TRUE(runtime->without_loader());
  EXPECT_EQ(runtime->runtime_type, webview2::runtime_installed);
}

// A DLL without the expected exports is not a runtime; the next candidate is
// tried, and the reason is reported.
TEST_F(WebView2Loading, DllWithoutTheExportsFallsThrough) {
  ScriptedPlatform p;
  p.exe = root_;
  const std::wstring loader = root_ + L"\\WebView2Loader.dll";
  // version.dll is a genuine system DLL, so loading it succeeds and the candidate fails only when
  // its exports are looked up.
  ASSERT_TRUE(fake::copy_system_dll(L"version.dll", loader));
  const std::wstring client = client_dll(root_ + L"\\" + RECENT);
  ASSERT_TRUE(fake::copy_fake_runtime(client));
  p.files = {loader, client};
  p.keys[{Hive::local_machine, HKLM_KEY}] = {{L"pv", RECENT}, {L"location", root_}};
  std::vector<std::wstring> tried;
  auto runtime = load_runtime(p, &tried);
  ASSERT_TRUE(runtime.has_value());
  EXPECT_EQ(runtime->candidate.kind, RuntimeCandidate::Kind::installed_client);
  // One entry for two candidates: the loader that failed is reported, the client that was taken is
  // not.
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_NE(tried[0].find(L"lacks the loader's exports"), std::wstring::npos);
}

TEST_F(WebView2Loading, FixedVersionRuntimeGoesThroughItsOwnExport) {
  ScriptedPlatform p;
  p.exe = root_;
  const std::wstring folder = root_ + L"\\WebView2Runtime";
  // Only writes to the script. The DLL is copied to disk separately on the next line, while
  // msedgewebview2.exe exists in the script alone.
  p.fixed_runtime(folder, RECENT);
  ASSERT_TRUE(fake::copy_fake_runtime(client_dll(folder)));
  auto runtime = load_runtime(p);
  ASSERT_TRUE(runtime.has_value());
  EXPECT_EQ(runtime->candidate.kind, RuntimeCandidate::Kind::fixed_version);
  EXPECT_EQ(runtime->version, RECENT);
  EXPECT_TRUE(runtime->without_loader());
  EXPECT_EQ(runtime->runtime_type, webview2::runtime_fixed_version);
}

// Each runtime found too old is passed over, and said so; with none left
// the caller learns that it was the age.
TEST_F(WebView2Loading, TooOldRuntimesArePassedOverAndTold) {
  ScriptedPlatform p;
  p.exe = root_;
  const std::wstring loader = root_ + L"\\WebView2Loader.dll";
  ASSERT_TRUE(fake::copy_fake_runtime(loader));
  const std::wstring client = client_dll(root_ + L"\\109.0.1518.140");
  ASSERT_TRUE(fake::copy_fake_runtime(client));
  p.files = {loader, client};
  p.keys[{Hive::current_user, HKCU_KEY}] = {{L"pv", L"109.0.1518.140"}, {L"location", root_}};
  // Makes the fake loader report 108.0.1462.54. The variable belongs to the whole process, so it
  // is cleared straight after the load, before an ASSERT can leave the test early and pass it on
  // to later tests.
  SetEnvironmentVariableW(L"VEILORA_FAKE_WEBVIEW2_VERSION", L"108.0.1462.54");
  std::vector<std::wstring> tried;
  bool too_old = false;
  auto runtime = load_runtime(p, &tried, &too_old);
  SetEnvironmentVariableW(L"VEILORA_FAKE_WEBVIEW2_VERSION", nullptr);
  EXPECT_FALSE(runtime.has_value());
  EXPECT_TRUE(too_old);
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_NE(tried[0].find(L"too old (version 108.0.1462.54; 110.0.1587.40 or later"), std::wstring::npos);
  EXPECT_NE(tried[1].find(L"too old (version 109.0.1518.140;"), std::wstring::npos);

  // A new enough one later in the order is taken, and nothing is too old.
  p.keys[{Hive::current_user, HKCU_KEY}] = {{L"pv", RECENT}, {L"location", root_}};
  const std::wstring recent = client_dll(root_ + L"\\" + RECENT);
  ASSERT_TRUE(fake::copy_fake_runtime(recent));
  p.files.insert(recent);
  SetEnvironmentVariableW(L"VEILORA_FAKE_WEBVIEW2_VERSION", L"108.0.1462.54");
  // too_old is still true from the first call, so the check below also proves that load_runtime
  // resets it. The loader is again refused at 108, yet one usable runtime is enough for false.
  // Passing null for the list of reasons is allowed.
  runtime = load_runtime(p, nullptr, &too_old);
  SetEnvironmentVariableW(L"VEILORA_FAKE_WEBVIEW2_VERSION", nullptr);
  ASSERT_TRUE(runtime.has_value());
  EXPECT_EQ(runtime->candidate.kind, RuntimeCandidate::Kind::installed_client);
  EXPECT_FALSE(too_old);
}

// The system platform reads the real registry and files.
TEST_F(WebView2Loading, SystemPlatformReadsTheRegistry) {
  const std::wstring key = L"Software\\VeiloraTest\\" + fake::unique_name();
  // The size is in bytes and includes the terminator: seven characters plus one, two bytes each,
  // make 16. The call also creates the key.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"pv", REG_SZ, L"1.2.3.4", 16), ERROR_SUCCESS);
  auto& platform = system_runtime_platform();
  EXPECT_EQ(platform.registry_string(Hive::current_user, key, L"pv"),
            std::optional<std::wstring>(L"1.2.3.4"));
  EXPECT_FALSE(platform.registry_string(Hive::current_user, key, L"location").has_value());
  // Comes before the next ASSERT, and the checks above it are EXPECTs that don't return, so a
  // failed check still removes the key.
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  ASSERT_TRUE(platform.executable_folder().has_value());
  EXPECT_TRUE(platform.file_exists(fake::fake_runtime_path()));
  EXPECT_FALSE(platform.file_exists(*platform.executable_folder()));  // a folder is not a file
  // veilora.exe, beside this program, carries the program's version.
  auto version = platform.file_version(*platform.executable_folder() + L"\\veilora.exe");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version_numbers_of(*version), 4u) << narrow(*version).value_or("?");
  EXPECT_FALSE(platform.file_version(*platform.executable_folder()).has_value());
}

}  // namespace
}  // namespace veilora::shell::win32
