// The web view host against the fake WebView2 runtime, in-process: what the
// host sets up and in which order, how it serves the origin, which
// navigations, windows and calls it lets through, its dialogs, its recovery,
// and that it gives back everything it took.
#include "webview2_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_webview2_support.hpp"
#include "unit/navigation_cases.hpp"
#include "shell/ipc.hpp"
#include "unit/recording_shell.hpp"
#include "wide.hpp"
#include "win32_app.hpp"
#include "win32_single_instance.hpp"

namespace veilora::shell::win32 {
namespace {

using nlohmann::json;

// Runs the host against a fake runtime DLL copied under the loader's name, and judges it by the
// calls the fake records. start() creates the host and pumps messages until the first page
// response, so a test that uses it begins with one load done. From there a test gives the fake a
// command (a request, navigation, message, dialog or failure), pumps where the result comes later,
// and compares the records by count, content or order. The host's callbacks write to the fixture's
// requests_, reports_ and handled_, which show what reached the program's side.
const shell::Origin OWN{"veilora", "app"};
const std::string TOKEN = "t-0123456789";
const std::string BRIDGE = "(function(){window.__bridge=1;})();";
// The title holds bytes outside ASCII, so comparing a served body with PAGE also shows that they
// arrive unchanged.
const std::string PAGE = "<!doctype html><title>\xe9\x94\x81</title><p>page</p>";
const std::string TRIGGER = "(function(){var b=document.getElementById('btnLock'); if(b){b.click();}})();";

// A platform on which the loader can be found in one place, the given folder: the registry and the
// environment answer nothing, and file_exists compares the whole path, so a different spelling of
// the same file counts as missing.
class LoaderBeside : public RuntimePlatform {
 public:
  explicit LoaderBeside(std::wstring folder) : folder_(std::move(folder)) {}
  std::optional<std::wstring> executable_folder() override { return folder_; }
  bool file_exists(const std::wstring& path) override { return path == folder_ + L"\\WebView2Loader.dll"; }
  std::optional<std::wstring> registry_string(Hive, const std::wstring&, const std::wstring&) override {
    return std::nullopt;
  }
  std::optional<std::wstring> environment(const std::wstring&) override { return std::nullopt; }

 private:
  std::wstring folder_;
};

// Still names an executable folder, but no file exists in it or elsewhere, so every way to find a
// runtime that the platform offers comes up empty.
class NothingInstalled : public LoaderBeside {
 public:
  NothingInstalled() : LoaderBeside(L"C:\\nowhere") {}
  bool file_exists(const std::wstring&) override { return false; }
};

class WebView2HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fake::make_temp_folder(L"host");
    dll_ = root_ + L"\\WebView2Loader.dll";
    // The copy sits where LoaderBeside reports the loader, so the host loads the fake by its
    // ordinary search.
    ASSERT_TRUE(fake::copy_fake_runtime(dll_));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeiloraHostTestWindow";
    // In a later test of the same process this call fails because the class is already there, and
    // the window below is made from the class registered first.
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, wc.lpszClassName, L"Veilora", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                              nullptr, wc.hInstance, nullptr);
    ASSERT_NE(parent_, nullptr);
    // The app's task queue carries the host's posted work, run by the
    // message loop that pump_until turns.
    shell::AppContext context;
    context.identity.identifier = "com.ostrel.veilora.host-test";
    auto loop = Win32App::create(std::move(context), shell::Builder{}, nullptr);
    ASSERT_TRUE(loop) << loop.error().message;
    loop_ = std::move(*loop);
  }
  // The host goes first, while its parent window and the task loop still exist. host_ is declared
  // before loop_, so left to the destructors it would outlive the loop its posted work goes to.
  // This also runs when SetUp stopped early, hence the check of parent_.
  void TearDown() override {
    host_.reset();
    if (parent_) DestroyWindow(parent_);
    fake::remove_tree(root_);
  }

  // Builds a new setup on each call. The callbacks capture the fixture, so a host made from it
  // must not outlive the test; TearDown sees to that for host_.
  WebViewSetup setup() {
    WebViewSetup s;
    s.parent = parent_;
    s.user_data_folder = root_ + L"\\data\\webview2";
    s.origin = OWN;
    s.start_path = "index.html";
    s.api_global = "__VEILORA__";
    s.token = TOKEN;
    s.document_scripts = {BRIDGE};
    // Records what the host passed on and echoes the requester's origin in a header, so a test can
    // see that value both in requests_ and in the response the runtime receives.
    s.page = [this](const shell::PageRequest& r) {
      requests_.push_back(r);
      shell::PageResponse response;
      response.status = 200;
      response.content_type = "text/html";
      response.headers.emplace_back("Access-Control-Allow-Origin", r.requester_origin);
      response.body = PAGE;
      return response;
    };
    s.dispatch = [this](const shell::Invocation& call, std::string_view document_origin) {
      // Goes through the shell's own dispatch with the expected origin and token. handler_
      // therefore records just the calls that passed those checks, and an empty handled_ means
      // that all were refused.
      return shell::dispatch_invocation(app_, handler_, call, OWN, TOKEN, document_origin);
    };
    s.dialog_title = L"Veilora";
    // The task is queued on the app's loop and not run here, so work the host posts happens once a
    // test pumps messages.
    s.post = [this](std::function<void()> task) { loop_->post(std::move(task)); };
    s.dialog_ok_text = L"\u786E\u5B9A";      // 确定
    s.dialog_cancel_text = L"\u53D6\u6D88";  // 取消
    s.report = [this](const std::string& line) { reports_.push_back(line); };
    return s;
  }

  // Expectations and not assertions are used here, since a gtest assertion needs a function that
  // returns void. The caller gets a control on the same DLL path the host loaded from.
  fake::Control start() {
    LoaderBeside platform(root_);
    WebViewFailure failure;
    host_ = WebView2Host::create(setup(), platform, &failure);
    EXPECT_TRUE(host_) << failure.message;
    fake::Control control(dll_);
    EXPECT_TRUE(control.loaded());
    // The page's own document request comes from the runtime's loop.
    EXPECT_TRUE(fake::pump_until([&] { return !control.calls("response").empty(); }));
    return control;
  }

  // Keeps the order in which the fake recorded the calls, so positions in the list can be
  // compared. A record with no call name becomes an empty string and still holds its place.
  static std::vector<std::string> call_names(const fake::Control& c) {
    std::vector<std::string> names;
    for (auto& r : c.records()) names.push_back(r.value("call", ""));
    return names;
  }

  // The defaults describe a call from the main frame of the program's own page, so with TOKEN it
  // is accepted. The refusal cases change one argument or the sender's address.
  json message(const std::string& cmd, json args, const std::string& token, bool main = true,
               const std::string& origin = "veilora://app", int id = 7) {
    return {{"token", token}, {"id", id}, {"cmd", cmd}, {"args", args}, {"origin", origin}, {"main", main}};
  }

  // Posts a web message as the page would and returns the host's answer.
  json send(const fake::Control& c, const json& m, const std::string& source = "veilora://app/index.html") {
    // The count taken before tells a new answer from earlier ones: if it has not grown once the
    // command returns, there was no answer and the result is a JSON null. The host has to answer
    // within the command, as nothing is pumped here.
    const size_t before = c.calls("PostWebMessageAsJson").size();
    // The message is encoded twice: dump() makes it text, and the outer json(...).dump() makes
    // that text a JSON string. So {"id":7} goes out as "{\"id\":7}", the form of a page that posts
    // a string and not an object.
    c.command({{"cmd", "web_message"}, {"source", source}, {"json", json(m.dump()).dump()}});
    auto posted = c.calls("PostWebMessageAsJson");
    if (posted.size() == before) return nullptr;
    return json::parse(posted.back()["json"].get<std::string>());
  }

  std::wstring root_, dll_;
  HWND parent_ = nullptr;
  std::unique_ptr<WebView2Host> host_;
  std::vector<shell::PageRequest> requests_;
  std::vector<std::string> reports_;
  veilora::testing::RecordingShell app_;
  std::unique_ptr<Win32App> loop_;
  std::vector<shell::CommandCall> handled_;
  // Accepts whatever reaches it and returns no value, which is why a successful answer carries a
  // null value.
  shell::CommandHandler handler_ = [this](shell::App&, const shell::CommandCall& call) {
    handled_.push_back(call);
    return shell::CommandAnswer::success();
  };
};

TEST_F(WebView2HostTest, EnvironmentAsksForTheFoundVersionAndRegistersTheScheme) {
  auto c = start();
  auto created = c.calls("create_environment");
  ASSERT_EQ(created.size(), 1u);
  const json& e = created[0];
  EXPECT_EQ(e["via"], "loader");
  EXPECT_EQ(e["apartment"], "sta");
  EXPECT_EQ(e["target_version"], "120.0.2210.91");
  EXPECT_EQ(e["browser_folder"], nullptr);
  EXPECT_EQ(e["user_data"].get<std::string>(), narrow(root_ + L"\\data\\webview2").value());
  ASSERT_EQ(e["schemes"].size(), 1u);
  EXPECT_EQ(e["schemes"][0]["name"], "veilora");
  EXPECT_EQ(e["schemes"][0]["secure"], true);
  EXPECT_EQ(e["schemes"][0]["authority"], true);
  // The one origin listed for the scheme is the program's own.
  EXPECT_EQ(e["schemes"][0]["origins"], json::array({"veilora://app"}));
  EXPECT_EQ(c.calls("CreateCoreWebView2Controller").at(0)["parent_is_window"], true);
}

// Settings first, then the scripts, and the page only after the runtime took
// every script.
TEST_F(WebView2HostTest, SetUpOrder) {
  auto c = start();
  auto names = call_names(c);
  // The index of the first call of that name, or the number of calls if there is none.
  auto first = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  // Searches from the back and turns the reverse position into a forward index. For the names a,
  // b, a the search for a stops at once, giving 3 - 0 - 1 = 2; a name that is not there gives -1.
  auto last = [&](const std::string& n) {
    return names.rend() - std::find(names.rbegin(), names.rend(), n) - 1;
  };
  EXPECT_LT(first("CreateCoreWebView2Controller"), first("setting"));
  EXPECT_LT(last("setting"), first("AddScriptToExecuteOnDocumentCreated"));
  EXPECT_LT(first("add_WebResourceRequested"), first("Navigate"));
  EXPECT_LT(first("AddWebResourceRequestedFilter"), first("Navigate"));
  // A script added after the navigation began could miss the first document, which would then run
  // without the API object.
  EXPECT_LT(last("AddScriptToExecuteOnDocumentCreated"), first("Navigate"));
  auto navigations = c.calls("Navigate");
  // Exactly one navigation: the start page is loaded once, from the origin and start_path joined.
  ASSERT_EQ(navigations.size(), 1u);
  EXPECT_EQ(navigations[0]["uri"], "veilora://app/index.html");
}

TEST_F(WebView2HostTest, SettingsValues) {
  auto c = start();
  std::map<std::string, bool> settings;
  // Collects the settings by name, so the order in which the host makes them does not matter here.
  // Comparing whole maps also fails on a setting that is not in the expected list.
  for (auto& s : c.calls("setting")) settings[s["name"]] = s["value"];
  const std::map<std::string, bool> expected{
      {"IsScriptEnabled", true},
      {"IsWebMessageEnabled", true},
      {"AreDefaultScriptDialogsEnabled", false},
      {"IsStatusBarEnabled", false},
      {"AreDevToolsEnabled", false},
      {"AreDefaultContextMenusEnabled", false},
      {"AreHostObjectsAllowed", false},
      {"IsZoomControlEnabled", false},
      {"AreBrowserAcceleratorKeysEnabled", false},
  };
  EXPECT_EQ(settings, expected);
  auto colour = c.calls("put_DefaultBackgroundColor");
  ASSERT_EQ(colour.size(), 1u);
  // All four parts are 255, an opaque white.
  EXPECT_EQ(colour[0]["argb"], json::array({255, 255, 255, 255}));
  // The bounds are those of the client area, which is smaller than the 800 by 600 window because
  // the frame and title bar are not part of it.
  RECT client;
  GetClientRect(parent_, &client);
  EXPECT_EQ(c.calls("put_Bounds").at(0)["rect"],
            json::array({client.left, client.top, client.right, client.bottom}));
  EXPECT_EQ(c.calls("put_IsVisible").at(0)["value"], true);
}

// The API object first, then the window's scripts, each kept to the top
// document.
TEST_F(WebView2HostTest, DocumentScripts) {
  auto c = start();
  auto scripts = c.calls("AddScriptToExecuteOnDocumentCreated");
  ASSERT_EQ(scripts.size(), 2u);
  // The token is built into the API script, so the script text must match for the same global name
  // and token the setup gave.
  EXPECT_EQ(scripts[0]["script"], page_api_script("__VEILORA__", TOKEN));
  EXPECT_EQ(scripts[1]["script"], top_frame_only(BRIDGE));
  EXPECT_NE(scripts[0]["script"].get<std::string>().find("if(window!==window.top)return;"),
            std::string::npos);
}

TEST_F(WebView2HostTest, ServesEveryPathOfTheOriginFromMemory) {
  auto c = start();
  EXPECT_EQ(c.calls("AddWebResourceRequestedFilter").at(0)["uri"], "veilora://app/*");
  struct Case {
    std::string uri, origin, path, requester;
  };
  // The cases cover an address with no path beyond the slash, one with a query and a fragment, and
  // a deeper path. From /index.html?x=1#top the page callback sees /index.html alone. An empty
  // origin stands for a request that names none, and the callback is then given the program's own
  // origin.
  const Case cases[] = {
      {"veilora://app/", "", "/", "veilora://app"},
      {"veilora://app/index.html?x=1#top", "veilora://app", "/index.html", "veilora://app"},
      {"veilora://app/some/other/path", "", "/some/other/path", "veilora://app"},
  };
  for (const auto& k : cases) {
    // The load at start has already left a request here, so the list is emptied for the count of
    // one to hold.
    requests_.clear();
    c.command({{"cmd", "request"}, {"uri", k.uri}, {"origin", k.origin}});
    ASSERT_EQ(requests_.size(), 1u) << k.uri;
    EXPECT_EQ(requests_[0].path, k.path);
    EXPECT_EQ(requests_[0].requester_origin, k.requester);
    auto r = c.calls("response").back();
    // The runtime's record keeps the full address with query and fragment, though the callback got
    // the bare path.
    EXPECT_EQ(r["uri"], k.uri);
    EXPECT_EQ(r["answered"], true);
    EXPECT_EQ(r["status"], 200);
    EXPECT_EQ(r["reason"], "OK");
    // The order counts in this comparison: the content type comes first, then the headers the
    // callback added.
    EXPECT_EQ(r["headers"], json::array({json::array({"Content-Type", "text/html"}),
                                         json::array({"Access-Control-Allow-Origin", k.requester})}));
    EXPECT_EQ(r["body"], PAGE);
  }
  // The page's own load, at start.
  auto document = c.calls("response").front();
  EXPECT_EQ(document["document"], true);
  EXPECT_EQ(document["body"], PAGE);
}

// The view shows the page the host loaded and nothing else, as on every
// backend: whatever the address, in the top document or in a frame.
TEST_F(WebView2HostTest, EveryNavigationTheHostDidNotStartIsRefused) {
  auto c = start();
  const auto own = c.calls("navigation_starting");
  // The first load has to be allowed by the same handler that refuses the rest, so it is checked
  // before any other navigation is tried.
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0]["uri"], veilora::testing::HOST_PAGE);
  EXPECT_EQ(own[0]["cancelled"], false) << "the host's own load";
  for (const auto& k : veilora::testing::refused_navigations()) {
    // The top document and frames report navigations through separate events of the runtime, so
    // every address is tried in both.
    for (bool frame : {false, true}) {
      c.command({{"cmd", "navigate"}, {"uri", k.uri}, {"frame", frame}});
      auto n = c.calls("navigation_starting").back();
      EXPECT_EQ(n["uri"], k.uri);
      EXPECT_EQ(n["cancelled"], true) << k.what << (frame ? " in a frame" : "");
    }
  }
  // The count is still the one from start, so none of the refused navigations got as far as asking
  // for a document.
  EXPECT_EQ(c.calls("response").size(), 1u) << "no document but the page's own";
  c.command({{"cmd", "new_window"}, {"uri", "https://example.com/"}});
  // The program's own page is refused a new window too: the address makes no difference.
  c.command({{"cmd", "new_window"}, {"uri", "veilora://app/index.html"}});
  for (auto& w : c.calls("new_window")) EXPECT_EQ(w["opened"], false) << w["uri"];
}

TEST_F(WebView2HostTest, CommandFromTheMainFrameWithTheTokenRuns) {
  auto c = start();
  json answer = send(c, message("set_lock_state", {{"locked", true}}, TOKEN));
  ASSERT_EQ(handled_.size(), 1u);
  EXPECT_EQ(handled_[0].name, "set_lock_state");
  EXPECT_EQ(handled_[0].args, json({{"locked", true}}));
  // The answer repeats the id of the message, 7 by default, and this is how the page can match it
  // to its call.
  EXPECT_EQ(answer, json({{"veilora", "answer"}, {"id", 7}, {"ok", true}, {"value", nullptr}}));
}

TEST_F(WebView2HostTest, OtherSendersGetAnErrorNamingTheCommand) {
  auto c = start();
  struct Case {
    const char* what;
    json m;
    std::string source;
  };
  const Case cases[] = {
      {"no token", message("set_lock_state", {{"locked", true}}, ""), "veilora://app/index.html"},
      {"wrong token", message("set_lock_state", {{"locked", true}}, "guess"), "veilora://app/index.html"},
      {"child frame", message("set_lock_state", {{"locked", true}}, TOKEN, false),
       "veilora://app/index.html"},
      {"claims our origin from another document", message("hide_to_tray", {}, TOKEN),
       "https://example.com/index.html"},
      {"another origin", message("hide_to_tray", {}, TOKEN, true, "https://example.com"),
       "https://example.com/"},
  };
  for (const auto& k : cases) {
    json answer = send(c, k.m, k.source);
    // The sender must get an answer even when refused, so that its call ends with an error and
    // does not wait for ever.
    ASSERT_TRUE(answer.is_object()) << k.what;
    EXPECT_EQ(answer["ok"], false) << k.what;
    EXPECT_NE(answer["error"].get<std::string>().find(k.m["cmd"].get<std::string>()), std::string::npos)
        << k.what;
  }
  // Checked after the loop, so it covers all the cases: an error answer alone would not show that
  // the command had not run.
  EXPECT_TRUE(handled_.empty());
  // A message that is no call of the API object gets no answer at all.
  EXPECT_EQ(send(c, json{{"hello", 1}}), nullptr);
}

TEST_F(WebView2HostTest, EvalRunsTheScriptUnchanged) {
  auto c = start();
  ASSERT_TRUE(host_->eval(TRIGGER).ok());
  auto run = c.calls("ExecuteScript");
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0]["script"], TRIGGER);
  EXPECT_EQ(run[0]["document"], "veilora://app/index.html");
}

TEST_F(WebView2HostTest, FocusGoesToThePage) {
  auto c = start();
  host_->focus();
  auto moved = c.calls("MoveFocus");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0]["reason"], 0);  // programmatic
}

// A renderer that ends: the host loads the page again, as its own load,
// with the back-off and the report line of every backend.
TEST_F(WebView2HostTest, RendererEndReloadsThePageWithTheBackOff) {
  auto c = start();
  // Taken before the failure, so the wait below ends on the new document and not on the one from
  // start.
  const size_t documents = c.calls("response").size();
  c.command({{"cmd", "fail"}, {"kind", 1}});  // the renderer exited
  // The report is there as soon as the command returns, before the reload has been pumped. A first
  // failure is reloaded without delay, so the line names no waiting time.
  ASSERT_EQ(reports_, std::vector<std::string>{"the page's renderer exited; loading the page again"});
  ASSERT_TRUE(fake::pump_until([&] { return c.calls("response").size() > documents; }));
  EXPECT_EQ(c.calls("Navigate").size(), 2u);
  // The reload has to be marked as the host's own load, or the navigation handler would refuse it
  // like any other.
  EXPECT_EQ(c.calls("navigation_starting").back()["cancelled"], false);
  EXPECT_EQ(c.calls("response").back()["body"], PAGE);

  // Soon after the reload it ends again: the next load waits.
  c.command({{"cmd", "fail"}, {"kind", 2}});  // unresponsive
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[1], "the page's renderer stopped answering; loading the page again in 1 s");
  // One load at start, one after the first failure and one after the delayed second make three.
  ASSERT_TRUE(fake::pump_until([&] { return c.calls("Navigate").size() == 3; }));

  c.command({{"cmd", "fail"}, {"kind", 3}});  // a child frame's renderer: the runtime's business
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_TRUE(c.calls("Reload").empty()) << "the page is loaded only as the host's own load";
}

// The browser process ends: the new environment on the same profile folder
// comes only once every process of the old one has ended.
TEST_F(WebView2HostTest, BrowserProcessExitBuildsTheViewAgainOnceTheOldIsGone) {
  auto c = start();
  // Hidden before the failure, so that the view built afterwards has a state to take over that
  // differs from the visible one at start.
  host_->set_visible(false);  // hidden to the tray meanwhile
  // The fake announces the end of its processes 300 ms after the failure, which leaves a gap in
  // which a host that did not wait would build too early.
  c.command({{"cmd", "fail"}, {"kind", 0}, {"exit_event_after_ms", 300}});
  ASSERT_TRUE(fake::pump_until([&] { return c.calls("Navigate").size() == 2; }));
  auto names = call_names(c);
  const auto exited = std::find(names.begin(), names.end(), "browser_process_exited_delivered");
  ASSERT_NE(exited, names.end());
  // Finds the first environment, made at start, and searches on from the entry after it, so the
  // result is the one made for the rebuild.
  const auto second = std::find(std::find(names.begin(), names.end(), "create_environment") + 1, names.end(),
                                "create_environment");
  EXPECT_LT(exited, second) << "a new environment only after the old one's processes ended";
  EXPECT_EQ(c.calls("Close").size(), 1u);
  // The fake knew the registration being removed, so the handler was taken off with the token it
  // was added with.
  EXPECT_EQ(c.calls("remove_BrowserProcessExited").at(0)["known"], true);
  EXPECT_EQ(reports_, std::vector<std::string>{
                          "the page's renderer ended with the browser process; loading the page again"});
  EXPECT_EQ(c.calls("put_IsVisible").back()["value"], false) << "the new view is hidden as the window is";
  EXPECT_EQ(c.calls("navigation_starting").back()["cancelled"], false);
  // Shows that scripts go to the new view and not to the closed one.
  ASSERT_TRUE(host_->eval(TRIGGER).ok());
  EXPECT_EQ(c.calls("ExecuteScript").size(), 1u);
}

// A runtime that never says its processes ended: the wait for it is bounded,
// and a second end soon after waits the back-off.
TEST_F(WebView2HostTest, ABrowserThatNeverSaysItEndedIsBuiltAgainAfterABoundedWait) {
  auto c = start();
  // This uses up the reload without delay, so the browser's end that follows falls under the
  // back-off and its report names 1 s.
  c.command({{"cmd", "fail"}, {"kind", 1}});  // a renderer first, so the browser's end is the second
  ASSERT_TRUE(fake::pump_until([&] { return c.calls("Navigate").size() == 2; }));
  c.command({{"cmd", "fail"}, {"kind", 0}, {"exit_event", false}});
  // For a browser failure the report comes with the rebuild and not with the failure, so right
  // after the command there is still just the line from the renderer.
  EXPECT_EQ(reports_.size(), 1u) << "nothing is rebuilt yet";
  ASSERT_TRUE(fake::pump_until([&] { return c.calls("Navigate").size() == 3; }));
  // Three loads but two environments: the renderer's failure reloaded the page in the first
  // environment, and the browser's end needed a new one.
  EXPECT_EQ(c.calls("create_environment").size(), 2u);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[1], "the page's renderer ended with the browser process; loading the page again in 1 s");
}

// Hidden or minimized, the view tells the runtime so; scripts still run.
TEST_F(WebView2HostTest, TheViewFollowsItsWindow) {
  auto c = start();
  // The view is shown once during creation, so the counts that follow start from one and not from
  // zero.
  EXPECT_EQ(c.calls("put_IsVisible").size(), 1u);
  host_->set_visible(false);
  // The second call changes nothing and must not reach the runtime: the count goes from 1 to 2,
  // not to 3.
  host_->set_visible(false);
  ASSERT_EQ(c.calls("put_IsVisible").size(), 2u) << "told once per change";
  EXPECT_EQ(c.calls("put_IsVisible").back()["value"], false);
  ASSERT_TRUE(host_->eval(TRIGGER).ok()) << "the lock trigger runs while hidden";
  EXPECT_EQ(c.calls("ExecuteScript").size(), 1u);
  host_->set_visible(true);
  EXPECT_EQ(c.calls("put_IsVisible").back()["value"], true);
  host_->parent_moved();
  EXPECT_EQ(c.calls("NotifyParentWindowPositionChanged").size(), 1u);
}

// The title and the button texts of the page's dialog as last shown.
struct ShownDialog {
  std::wstring title;
  std::vector<std::wstring> buttons;
};
// The one static object is how the Windows callbacks, which can hold no captures, pass what they
// read back to the test.
ShownDialog& last_dialog() {
  static ShownDialog shown;
  return shown;
}

// Finds the page's dialog, once it is up, reads it and clicks one of its buttons.
void click_dialog_when_shown(int button) {
  static int pressed;
  pressed = button;
  // Emptied so that a dialog that is never found cannot pass on the texts of the one before it.
  last_dialog() = {};
  SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM out) {
          wchar_t cls[32];
          GetClassNameW(w, cls, 32);
          // #32770 is the class Windows gives its dialog boxes. The window exists for a moment
          // before it is shown, so an invisible one is passed over until a later tick.
          if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w)) *reinterpret_cast<HWND*>(out) = w;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    // Not up yet: the timer stays and looks again after another 50 ms.
    if (!dialog) return;
    // Stopped before the click, so that a further tick cannot read or click the dialog a second
    // time.
    KillTimer(nullptr, id);
    wchar_t text[256] = {};
    GetWindowTextW(dialog, text, 256);
    last_dialog().title = text;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM) {
          wchar_t cls[32] = {}, label[64] = {};
          GetClassNameW(child, cls, 32);
          // Other child windows and hidden buttons are left out, so the list holds what the user
          // can see, in the order Windows lists the children.
          if (_wcsicmp(cls, L"Button") == 0 && IsWindowVisible(child)) {
            GetWindowTextW(child, label, 64);
            last_dialog().buttons.emplace_back(label);
          }
          return TRUE;
        },
        0);
    // Posted and not sent, so this callback returns before the dialog handles the click and
    // closes.
    PostMessageW(dialog, TDM_CLICK_BUTTON, pressed, 0);
  });
}

TEST_F(WebView2HostTest, ConfirmIsTheHostsDialog) {
  auto c = start();
  struct Case {
    int kind, button;
    bool accepted;
  };
  // Kind 1 offers OK and Cancel and reports which was chosen. Kind 0 has the one OK button, and
  // pressing it is still reported as not accepted.
  const Case cases[] = {{1, IDOK, true}, {1, IDCANCEL, false}, {0, IDOK, false}};
  for (const auto& k : cases) {
    // The records of earlier cases stay, so the wait looks for one more closed dialog than before.
    const size_t before = c.calls("dialog_closed").size();
    click_dialog_when_shown(k.button);
    c.command({{"cmd", "dialog"}, {"kind", k.kind}, {"message", "\xe7\xa1\xae\xe5\xae\x9a\xef\xbc\x9f"}});
    ASSERT_TRUE(fake::pump_until([&] { return c.calls("dialog_closed").size() > before; }));
    EXPECT_EQ(c.calls("dialog_closed").back()["accepted"], k.accepted) << k.kind << " " << k.button;
    // The program's dialog: its title, its buttons in the page's language.
    EXPECT_EQ(last_dialog().title, L"Veilora");
    const std::vector<std::wstring> buttons =
        k.kind == 1 ? std::vector<std::wstring>{L"\u786E\u5B9A", L"\u53D6\u6D88"}
                    : std::vector<std::wstring>{L"\u786E\u5B9A"};
    EXPECT_EQ(last_dialog().buttons, buttons) << k.kind;
  }
}

// A lock while the page waits in confirm(): the dialog answers "cancel",
// then the trigger runs.
TEST_F(WebView2HostTest, LockWhileTheDialogIsOpenCancelsItFirst) {
  auto c = start();
  static WebView2Host* host;
  // Held in a static because the timer callback cannot capture the fixture.
  host = host_.get();
  SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    // Ticks that come before the dialog is up do nothing. Once it is open, eval() is called from
    // within the dialog's message loop, the position a lock is in when the page is waiting for an
    // answer.
    if (!host->dialog_open()) return;
    KillTimer(nullptr, id);
    EXPECT_TRUE(host->eval(TRIGGER).ok());
  });
  c.command({{"cmd", "dialog"}, {"kind", 1}, {"message", "reset?"}});
  ASSERT_TRUE(fake::pump_until([&] { return !c.calls("ExecuteScript").empty(); }));
  auto names = call_names(c);
  const auto closed = std::find(names.begin(), names.end(), "dialog_closed");
  const auto executed = std::find(names.begin(), names.end(), "ExecuteScript");
  ASSERT_NE(closed, names.end());
  // While confirm() waits, the page's script is stopped inside it, so the answer has to be given
  // before the trigger can run.
  EXPECT_LT(closed, executed);
  EXPECT_EQ(c.calls("dialog_closed")[0]["accepted"], false);
  EXPECT_EQ(c.calls("ExecuteScript")[0]["script"], TRIGGER);
}

// The window's own way to answer the page's dialog before a lock.
TEST_F(WebView2HostTest, DismissAnswersTheOpenDialogCancel) {
  auto c = start();
  // Dismissing with no dialog open counts as success, so a caller need not ask dialog_open()
  // first.
  EXPECT_TRUE(host_->dismiss_dialog().ok());  // none open: nothing happens
  EXPECT_TRUE(c.calls("dialog_closed").empty());
  static WebView2Host* host;
  host = host_.get();
  SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (!host->dialog_open()) return;
    KillTimer(nullptr, id);
    // Both calls are made in the same tick, the dismissal first, so eval() follows it before the
    // dialog's loop has gone on.
    EXPECT_TRUE(host->dismiss_dialog().ok());
    EXPECT_TRUE(host->eval(TRIGGER).ok());
  });
  c.command({{"cmd", "dialog"}, {"kind", 1}, {"message", "reset?"}});
  ASSERT_TRUE(fake::pump_until([&] { return !c.calls("ExecuteScript").empty(); }));
  EXPECT_EQ(c.calls("dialog_closed").at(0)["accepted"], false);
  auto names = call_names(c);
  EXPECT_LT(std::find(names.begin(), names.end(), "dialog_closed"),
            std::find(names.begin(), names.end(), "ExecuteScript"));
  // The open state is cleared as well, so a later lock does not take the answered dialog for one
  // still waiting.
  EXPECT_FALSE(host_->dialog_open());
}

// Every handler removed, the controller closed, every object of the runtime
// given back.
TEST_F(WebView2HostTest, ClosingGivesEverythingBack) {
  auto c = start();
  // A request and a message are run first, so that the objects made for serving and answering are
  // part of the tally, not just those made at creation.
  c.command({{"cmd", "request"}, {"uri", "veilora://app/"}});
  send(c, message("set_lock_state", {{"locked", false}}, TOKEN));
  host_->close();
  EXPECT_EQ(c.calls("Close").size(), 1u);
  for (const char* event :
       {"NavigationStarting", "FrameNavigationStarting", "NewWindowRequested", "WebResourceRequested",
        "WebMessageReceived", "ScriptDialogOpening", "ProcessFailed"}) {
    auto removed = c.calls(std::string("remove_") + event);
    // One removal for each event: none would leave the runtime holding a handler of a closed host,
    // and a second would use a token already given up.
    ASSERT_EQ(removed.size(), 1u) << event;
    EXPECT_EQ(removed[0]["known"], true) << event;
  }
  EXPECT_EQ(c.calls("remove_BrowserProcessExited").at(0)["known"], true);
  // The condition is never true, so this simply turns the message loop for the full 200 ms.
  // Without it, completions still in the queue could count as live objects.
  fake::pump_until([] { return false; }, 200);  // let queued completions run and release
  c.command({{"cmd", "tally"}});
  auto tally = c.calls("tally").back();
  EXPECT_EQ(tally["live_objects"], 0);
  EXPECT_EQ(tally["held_handlers"], 0);
  // After close() a script is refused with an error result, so a late lock trigger can tell that
  // it did not run.
  EXPECT_FALSE(host_->eval(TRIGGER).ok());
}

TEST_F(WebView2HostTest, NoRuntimeIsTheMissingRuntimePath) {
  NothingInstalled platform;
  WebViewFailure failure;
  auto host = WebView2Host::create(setup(), platform, &failure);
  // Creation reports through the failure object and returns no host; no_runtime is what lets the
  // caller tell this case apart.
  EXPECT_FALSE(host);
  EXPECT_TRUE(failure.no_runtime);
}

TEST_F(WebView2HostTest, FailedCreationIsTheMissingRuntimePath) {
  for (const char* stage : {"environment", "controller"}) {
    // Tells the fake at which stage to fail. The loader itself is found, so creation gets further
    // than in the test before and must still end in the same result.
    SetEnvironmentVariableA("VEILORA_FAKE_WEBVIEW2_FAIL", stage);
    LoaderBeside platform(root_);
    WebViewFailure failure;
    auto host = WebView2Host::create(setup(), platform, &failure);
    // Passing null deletes the variable. This is done before the checks, so the setting does not
    // reach the next stage or another test in the same process.
    SetEnvironmentVariableA("VEILORA_FAKE_WEBVIEW2_FAIL", nullptr);
    EXPECT_FALSE(host) << stage;
    EXPECT_TRUE(failure.no_runtime) << stage;
    // The message names the stage that failed, which tells the two apart although no_runtime is
    // the same for both.
    EXPECT_NE(failure.message.find(stage), std::string::npos) << failure.message;
  }
}

}  // namespace
}  // namespace veilora::shell::win32
