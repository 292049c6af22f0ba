// Who may reach the host's commands from a page.
#include <gtest/gtest.h>

#include "recording_shell.hpp"
#include "shell/ipc.hpp"

namespace veilora::shell {
namespace {

const Origin OWN{"veilora", "app"};
constexpr std::string_view TOKEN = "0123456789abcdef0123456789abcdef";

// Each refused case but the last spoils one condition and keeps the others right, so each check
// must refuse by itself. In the look-alike case the claimed origin and the document agree and both
// start with the own origin's text: comparing them only with each other, or only by prefix, would
// let it through.
TEST(Dispatch, OnlyTheMainFrameOfTheOwnOriginThroughTheApiObjectIsAnswered) {
  struct Case {
    const char* name;
    std::string token;
    bool main_frame;
    std::string origin;
    std::string document;
    bool answered;
  };
  const std::string own = OWN.str();
  const Case cases[] = {
      {"own main frame", std::string(TOKEN), true, own, own, true},
      {"subframe", std::string(TOKEN), false, own, own, false},
      {"no token", "", true, own, own, false},
      {"wrong token", "ffff", true, own, own, false},
      {"other origin claimed", std::string(TOKEN), true, "https://example.com", own, false},
      {"document elsewhere", std::string(TOKEN), true, own, "https://example.com", false},
      {"look-alike origin", std::string(TOKEN), true, "veilora://app.evil", "veilora://app.evil", false},
  };
  for (const auto& c : cases) {
    testing::RecordingShell app;
    // Counts handler runs, because a refused call must not only answer with an error but also
    // never reach the handler.
    int calls = 0;
    CommandHandler handler = [&](App&, const CommandCall& call) {
      ++calls;
      EXPECT_EQ(call.name, "hide_to_tray");
      return CommandAnswer::success();
    };
    // The origin here is what the message claims; the document's address is handed to
    // dispatch_invocation separately, and both have to match OWN.
    Invocation call{c.token, "hide_to_tray", nlohmann::json::object(), c.origin, c.main_frame};
    auto answer = dispatch_invocation(app, handler, call, OWN, TOKEN, c.document);
    EXPECT_EQ(answer.ok, c.answered) << c.name;
    EXPECT_EQ(calls, c.answered ? 1 : 0) << c.name;
    if (!c.answered) {
      // A refusal carries its text in value, and that text names the refused command.
      EXPECT_NE(answer.value.get<std::string>().find("hide_to_tray"), std::string::npos);
    }
  }
}

TEST(Dispatch, MessagesAreParsedStrictly) {
  auto good = parse_invocation(
      R"({"token":"t","cmd":"set_lock_state","args":{"locked":true},"origin":"veilora://app","main":true})");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->name, "set_lock_state");
  EXPECT_EQ(good->args, (nlohmann::json{{"locked", true}}));
  EXPECT_TRUE(good->main_frame);
  // Each of these lacks a JSON object with a text cmd: a number as cmd or args alone is refused in
  // the same way as broken JSON.
  for (const char* bad : {"", "null", "[]", "{\"cmd\":1}", "{\"args\":{}}", "{not json"}) {
    EXPECT_FALSE(parse_invocation(bad)) << bad;
  }
  // A non-boolean frame flag never counts as the main frame.
  auto odd = parse_invocation(R"({"cmd":"x","main":"yes"})");
  // A command name is enough for parsing, even with no token, args or origin. Who may call is
  // decided later, in dispatch_invocation.
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->main_frame);
}

// The answers are parsed before comparing, so key order and spacing do not matter. A success with
// nothing to return still has a null value, while a failure has an error and no value at all.
TEST(Dispatch, AnswersEncodeSuccessAndError) {
  EXPECT_EQ(nlohmann::json::parse(encode_answer(CommandAnswer::success())),
            (nlohmann::json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(nlohmann::json::parse(encode_answer(CommandAnswer::failure("main window not found"))),
            (nlohmann::json{{"ok", false}, {"error", "main window not found"}}));
}

// In the second check the envelope's "value" is gone from the result, not just overwritten: a
// failure must not look as if it also returned something.
TEST(Dispatch, AnEnvelopeCarriesItsFieldsBesideTheAnswer) {
  EXPECT_EQ(nlohmann::json::parse(encode_answer(CommandAnswer::success(3), {{"id", 7}, {"tag", "answer"}})),
            (nlohmann::json{{"id", 7}, {"tag", "answer"}, {"ok", true}, {"value", 3}}));
  // The answer's own fields win over an envelope that names them.
  EXPECT_EQ(nlohmann::json::parse(encode_answer(CommandAnswer::failure("no"), {{"ok", true}, {"value", 1}})),
            (nlohmann::json{{"ok", false}, {"error", "no"}}));
}

TEST(Tokens, AreThirtyTwoHexDigitsAndFreshEachTime) {
  const std::string first = make_ipc_token();
  // The size is checked apart from the digits because an empty string would pass the digit check.
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
  EXPECT_NE(make_ipc_token(), first);
}

TEST(Origins, AreSchemeAndAuthorityOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"veilora://app/index.html?x=1#y", "veilora://app"},
      {"VEILORA://APP/", "veilora://app"},
      {"http://localhost:8080/a", "http://localhost:8080"},
      {"https://user@example.com/", "https://example.com"},
      {"about:blank", ""},
      {"veilora:///index.html", ""},
      {"", ""},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

}  // namespace
}  // namespace veilora::shell
