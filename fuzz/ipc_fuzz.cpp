// A command message as the page-side object posts it: parsed, checked for
// who may be answered, and decoded by the command handler, against a
// recording shell with a main window.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "commands.hpp"
#include "recording_shell.hpp"
#include "shell/ipc.hpp"

using namespace veilora;

namespace {

void check_answer(const shell::CommandAnswer& answer) {
  const std::string encoded = shell::encode_answer(answer);
  auto json = nlohmann::json::parse(encoded, nullptr, /*allow_exceptions=*/false);
  FUZZ_CHECK(json.is_object());
  FUZZ_CHECK(json.contains("ok") && json["ok"].is_boolean() && json["ok"].get<bool>() == answer.ok);
  if (!answer.ok) FUZZ_CHECK(json["error"].is_string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)shell::origin_of(text);

  auto call = shell::parse_invocation(text);
  if (!call) {
    FUZZ_CHECK(!call.error().message.empty());
    return 0;
  }
  const shell::Origin own{"veilora", "app"};
  const std::string token = "t0k3n";
  veilora::testing::RecordingShell app;
  app.add_window("main");
  LockKeeper lock;
  shell::CommandHandler handler = [&lock](shell::App& a, const shell::CommandCall& c) {
    return handle_command(a, c, lock);
  };

  // Through the gate, as the backend does, and straight to the handler.
  const auto gated = shell::dispatch_invocation(app, handler, *call, own, token, own.str());
  check_answer(gated);
  const std::size_t after_gate = app.log.size();
  if (call->token != token || !call->main_frame || call->origin != own.str()) {
    FUZZ_CHECK(!gated.ok);
    FUZZ_CHECK(after_gate == 0);  // a refused call does nothing
  }
  app.log.clear();
  const auto direct = handle_command(app, shell::CommandCall{call->name, call->args}, lock);
  check_answer(direct);
  // set_lock_state acts only on a boolean `locked`; nothing else touches the window but hide_to_tray.
  const bool acts = (call->name == CMD_SET_LOCK_STATE && call->args.is_object() &&
                     call->args.contains("locked") && call->args["locked"].is_boolean()) ||
                    call->name == CMD_HIDE_TO_TRAY;
  FUZZ_CHECK(direct.ok == acts);
  FUZZ_CHECK(app.log.empty() == !acts);
  return 0;
}
