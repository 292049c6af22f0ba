#include "ipc.hpp"

#include <algorithm>
#include <cctype>
#include <random>

namespace veilora::shell {

Result<Invocation> parse_invocation(std::string_view text) {
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return make_error("malformed command message");
  Invocation call;
  auto text_field = [&json](const char* key, std::string& out) {
    auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!text_field("cmd", call.name)) return make_error("malformed command message: no command name");
  text_field("token", call.token);
  text_field("origin", call.origin);
  if (auto it = json.find("main"); it != json.end() && it->is_boolean()) call.main_frame = it->get<bool>();
  if (auto it = json.find("args"); it != json.end() && !it->is_null()) call.args = *it;
  return call;
}

std::string encode_answer(const CommandAnswer& answer, nlohmann::json envelope) {
  envelope.erase(answer.ok ? "error" : "value");
  envelope["ok"] = answer.ok;
  envelope[answer.ok ? "value" : "error"] = answer.value;
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string make_ipc_token() {
  std::random_device device;
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 16; ++i) {
    const auto byte = static_cast<unsigned>(device()) & 0xFFu;
    token += hex[byte >> 4];
    token += hex[byte & 15];
  }
  return token;
}

CommandAnswer dispatch_invocation(App& app, const CommandHandler& handler, const Invocation& call,
                                  const Origin& own, std::string_view token,
                                  std::string_view document_origin) {
  const std::string own_origin = own.str();
  const bool allowed = !token.empty() && call.token == token && call.main_frame &&
                       call.origin == own_origin && document_origin == own_origin;
  if (!allowed) {
    return CommandAnswer::failure("command " + call.name + " refused: only the main frame of " + own_origin +
                                  " may call it");
  }
  if (!handler) return CommandAnswer::failure("command " + call.name + " not found");
  return handler(app, CommandCall{call.name, call.args});
}

std::string api_object_script(std::string_view global, std::string_view transport, std::string_view token) {
  const auto quoted = [](std::string_view s) { return nlohmann::json(std::string(s)).dump(); };
  std::string script;
  script += "(function(){'use strict';";
  script += "if(window!==window.top)return;";
  script += "var post=(";
  script += transport;
  script += ");";
  script += "if(typeof post!=='function')return;";
  script += "var token=" + quoted(token) + ";";
  script +=
      "function invoke(cmd,args){var m;"
      "try{m=JSON.stringify({token:token,cmd:String(cmd),args:args===undefined?{}:args,"
      "origin:location.protocol+'//'+location.host,main:window===window.top});}"
      "catch(e){return Promise.reject(String(e));}"
      "return post(m).then(function(a){"
      "if(a&&a.ok)return a.value===undefined?null:a.value;"
      "throw a&&a.error!==undefined?a.error:'no answer from the host';});}";
  script += "var api=Object.freeze({core:Object.freeze({invoke:invoke}),invoke:invoke});";
  script += "Object.defineProperty(window," + quoted(global) +
            ",{value:api,enumerable:false,configurable:false,writable:false});";
  script += "})();";
  return script;
}

std::string origin_of(std::string_view uri) {
  const auto colon = uri.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(uri.substr(0, colon));
  auto rest = uri.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  std::string authority(rest.substr(0, end));
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return {};
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  return lower(scheme) + "://" + lower(authority);
}

}  // namespace veilora::shell
