// What the WebView2 web view says to the page and hears from it, as text: the
// requests of the origin, the answers to the page's calls, and (on Linux,
// where Node.js runs) the page-side object itself, run against a simulated
// window.chrome.webview.
#include "shell/web_messages.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace veilora::shell {
namespace {

using nlohmann::json;

const shell::Origin OWN{"veilora", "app"};

TEST(WebView2Page, EveryRequestNamesAPathAndItsRequester) {
  struct Case {
    const char* uri;
    const char* origin_header;
    const char* path;
    const char* requester;
  };
  const Case cases[] = {
      {"veilora://app", "", "/", "veilora://app"},
      {"veilora://app/", "", "/", "veilora://app"},
      {"veilora://app/index.html", "veilora://app", "/index.html", "veilora://app"},
      {"veilora://app/index.html?x=1#top", "", "/index.html", "veilora://app"},
      {"veilora://app?x", "", "/", "veilora://app"},
      {"veilora://app/a/b#c", "null", "/a/b", "veilora://app"},
      {"veilora://app/", "https://example.com", "/", "https://example.com"},
  };
  for (const auto& c : cases) {
    auto r = page_request_for(c.uri, c.origin_header, OWN);
    EXPECT_EQ(r.path, c.path) << c.uri;
    EXPECT_EQ(r.requester_origin, c.requester) << c.uri;
  }
}

TEST(WebView2Page, ResponseHeadersAsTheRuntimeTakesThem) {
  shell::PageResponse response;
  response.status = 200;
  response.content_type = "text/html";
  response.headers = {{"Access-Control-Allow-Origin", "veilora://app"}};
  EXPECT_EQ(response_header_block(response),
            "Content-Type: text/html\r\nAccess-Control-Allow-Origin: veilora://app");
  EXPECT_EQ(response_header_block(shell::PageResponse{}), "");
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(resource_filter(OWN), "veilora://app/*");
  EXPECT_EQ(start_uri(OWN, "index.html"), "veilora://app/index.html");
}

TEST(WebView2Page, OnlyTheOwnOriginIsShown) {
  struct Case {
    const char* uri;
    bool allowed;
  };
  const Case cases[] = {
      {"veilora://app/index.html", true},
      {"VEILORA://App/x", true},
      {"veilora://app.evil/", false},
      {"veilora://evil/", false},
      {"https://app/", false},
      {"about:blank", false},
      {"file:///C:/x", false},
      {"javascript:alert(1)", false},
      {"veilora://user@app/", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_allowed(c.uri, OWN), c.allowed) << c.uri;
}

TEST(WebView2Page, AnswersNameTheCallTheyAnswer) {
  std::vector<std::pair<shell::Invocation, std::string>> seen;
  InvocationDispatch dispatch = [&seen](const shell::Invocation& call, std::string_view document_origin) {
    seen.emplace_back(call, std::string(document_origin));
    if (call.name == "fails") return shell::CommandAnswer::failure("main window not found");
    return shell::CommandAnswer::success(json{{"echo", call.args}});
  };
  const std::string ok = json{
      {"token", "t"}, {"id", 3}, {"cmd", "works"}, {"args", {{"a", 1}}}, {"origin", "veilora://app"},
      {"main", true}}.dump();
  auto answer = answer_web_message(ok, "veilora://app/index.html?q", dispatch);
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(*answer),
            json({{"veilora", "answer"}, {"id", 3}, {"ok", true}, {"value", {{"echo", {{"a", 1}}}}}}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first.token, "t");
  EXPECT_TRUE(seen[0].first.main_frame);
  EXPECT_EQ(seen[0].second, "veilora://app");  // the sending document's origin, as the runtime names it

  answer = answer_web_message(json{{"id", 4}, {"cmd", "fails"}}.dump(), "veilora://app/", dispatch);
  EXPECT_EQ(json::parse(*answer),
            json({{"veilora", "answer"}, {"id", 4}, {"ok", false}, {"error", "main window not found"}}));
  // A call without a name is answered with the error, and nothing runs.
  seen.clear();
  answer = answer_web_message(json{{"id", 5}, {"token", "t"}}.dump(), "veilora://app/", dispatch);
  EXPECT_EQ(json::parse(*answer)["ok"], false);
  EXPECT_TRUE(seen.empty());
  // Nothing to answer: not a call of the page-side object.
  for (const char* text :
       {"", "42", "\"text\"", "[1]", "{\"cmd\":\"works\"}", "{\"id\":\"x\",\"cmd\":\"works\"}"}) {
    EXPECT_FALSE(answer_web_message(text, "veilora://app/", dispatch)) << text;
  }
  EXPECT_TRUE(seen.empty());
}

#ifndef _WIN32
// The page-side object and the top-frame guard, run by Node.js in a context
// that plays the page's window: top document or child frame, with or without
// window.chrome.webview.
const char* HARNESS = R"JS(
const vm = require('vm'); const fs = require('fs');
const api_src = fs.readFileSync(process.argv[2], 'utf8');
const guarded_src = fs.readFileSync(process.argv[3], 'utf8');
function page(opts) {
  const posted = []; const listeners = [];
  const webview = { postMessage: m => posted.push(m),
                    addEventListener: (t, f) => { if (t === 'message') listeners.push(f); } };
  const w = { location: { protocol: 'veilora:', host: 'app' } };
  if (!opts.noChannel) w.chrome = { webview };
  w.window = w; w.top = opts.child ? {} : w;
  vm.createContext(w);
  vm.runInContext(api_src, w);
  vm.runInContext(guarded_src, w);
  return { w, posted, answer: data => listeners.forEach(f => f({ data })) };
}
(async () => {
  const out = {};
  const p = page({});
  const api = p.w.__VEILORA__;
  out.api = !!api && typeof api.core.invoke === 'function' && api.invoke === api.core.invoke;
  out.guarded_ran = p.w.ran === 1;
  const first = api.core.invoke('set_lock_state', { locked: true });
  const m1 = JSON.parse(p.posted[0]);
  out.message = m1;
  p.answer({ veilora: 'answer', id: m1.id + 1, ok: true, value: 'not this one' });
  p.answer({ other: 'message', id: m1.id });
  p.answer({ veilora: 'answer', id: m1.id, ok: true, value: null });
  out.resolved = await first;
  const second = api.invoke('hide_to_tray');
  const m2 = JSON.parse(p.posted[1]);
  out.second_args = m2.args;
  p.answer({ veilora: 'answer', id: m2.id, ok: false, error: 'command hide_to_tray refused' });
  try { await second; out.rejected = null; } catch (e) { out.rejected = e; }
  out.ids = [m1.id, m2.id];
  const child = page({ child: true });
  out.child_api = child.w.__VEILORA__ !== undefined;
  out.child_ran = child.w.ran !== undefined;
  out.child_posted = child.posted.length;
  out.no_channel_api = page({ noChannel: true }).w.__VEILORA__ !== undefined;
  console.log(JSON.stringify(out));
})().catch(e => { console.log(JSON.stringify({ error: String(e) })); });
)JS";

std::string write_temp(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

TEST(WebView2PageScript, InvokeGoesThroughTheChannelInTheTopDocumentOnly) {
  const std::string harness = write_temp("webview2_harness.js", HARNESS);
  const std::string api = write_temp("webview2_api.js", page_api_script("__VEILORA__", "tok-1"));
  const std::string guarded = write_temp("webview2_guarded.js", top_frame_only("window.ran = 1;"));
  const std::string command = "node " + harness + " " + api + " " + guarded;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  ASSERT_EQ(pclose(pipe), 0) << output;
  auto out = json::parse(output, nullptr, false);
  ASSERT_TRUE(out.is_object()) << output;
  ASSERT_FALSE(out.contains("error")) << output;
  EXPECT_EQ(out["api"], true);
  EXPECT_EQ(out["guarded_ran"], true);
  EXPECT_EQ(out["message"], json({{"token", "tok-1"},
                                  {"cmd", "set_lock_state"},
                                  {"args", {{"locked", true}}},
                                  {"origin", "veilora://app"},
                                  {"main", true},
                                  {"id", out["ids"][0]}}));
  EXPECT_EQ(out["resolved"], nullptr);
  EXPECT_EQ(out["second_args"], json::object());
  EXPECT_EQ(out["rejected"], "command hide_to_tray refused");
  EXPECT_NE(out["ids"][0], out["ids"][1]);
  EXPECT_EQ(out["child_api"], false);
  EXPECT_EQ(out["child_ran"], false);
  EXPECT_EQ(out["child_posted"], 0);
  EXPECT_EQ(out["no_channel_api"], false);
}
#endif

}  // namespace
}  // namespace veilora::shell
