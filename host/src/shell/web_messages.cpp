#include "web_messages.hpp"

namespace veilora::shell {
namespace {

std::string quoted(std::string_view s) {
  return nlohmann::json(std::string(s)).dump();
}

constexpr std::string_view ANSWER_TAG = "answer";

}  // namespace

std::string web_message_transport() {
  // window.chrome.webview.postMessage has no answer of its own: each message
  // carries an id, and the host answers with a web message naming it.
  std::string s;
  s += "(function(){var w=window.chrome&&window.chrome.webview;if(!w)return null;";
  s += "var pending=new Map();var next=0;";
  s += "w.addEventListener('message',function(e){var a=e.data;";
  s += "if(!a||typeof a!=='object'||a.veilora!==" + quoted(ANSWER_TAG) + ")return;";
  s += "var p=pending.get(a.id);if(!p)return;pending.delete(a.id);p(a);});";
  s += "return function(m){var id=++next;var o;try{o=JSON.parse(m);o.id=id;o=JSON.stringify(o);}"
       "catch(e){return Promise.reject(String(e));}"
       "return new Promise(function(resolve){pending.set(id,resolve);"
       "try{w.postMessage(o);}catch(e){pending.delete(id);resolve({ok:false,error:String(e)});}});};})()";
  return s;
}

std::string page_api_script(std::string_view global, std::string_view token) {
  return shell::api_object_script(global, web_message_transport(), token);
}

std::string top_frame_only(std::string_view script) {
  // window.top cannot be redefined by a page, so the test holds.
  std::string s = "if(window===window.top){\n";
  s += script;
  s += "\n}";
  return s;
}

std::optional<std::string> answer_web_message(std::string_view message, std::string_view source_uri,
                                              const InvocationDispatch& dispatch) {
  auto json = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  auto id = json.find("id");
  if (id == json.end() || !id->is_number_integer()) return std::nullopt;
  shell::CommandAnswer answer;
  if (auto call = shell::parse_invocation(message); !call) {
    answer = shell::CommandAnswer::failure(call.error().message);
  } else {
    answer = dispatch(*call, shell::origin_of(source_uri));
  }
  return shell::encode_answer(answer, {{"veilora", ANSWER_TAG}, {"id", *id}});
}

std::string resource_filter(const shell::Origin& own) {
  return own.str() + "/*";
}

std::string start_uri(const shell::Origin& own, std::string_view relative) {
  return own.str() + "/" + std::string(relative);
}

shell::PageRequest page_request_for(std::string_view uri, std::string_view origin_header,
                                    const shell::Origin& own) {
  shell::PageRequest request;
  std::string_view rest = uri;
  if (auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
    const auto path_start = rest.find_first_of("/?#");
    rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  }
  const auto end = rest.find_first_of("?#");
  request.path = std::string(rest.substr(0, end));
  if (request.path.empty()) request.path = "/";
  const std::string header_origin = shell::origin_of(origin_header);
  request.requester_origin = header_origin.empty() ? own.str() : header_origin;
  return request;
}

std::string response_header_block(const shell::PageResponse& response) {
  std::string block;
  auto line = [&block](std::string_view name, std::string_view value) {
    if (!block.empty()) block += "\r\n";
    block += name;
    block += ": ";
    block += value;
  };
  if (!response.content_type.empty()) line("Content-Type", response.content_type);
  for (const auto& [name, value] : response.headers) line(name, value);
  return block;
}

std::string reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "";
  }
}

bool navigation_allowed(std::string_view uri, const shell::Origin& own) {
  return shell::origin_of(uri) == own.str();
}

}  // namespace veilora::shell
