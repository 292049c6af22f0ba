#pragma once
// The page-to-host command channel, neutral part: the page-side API object,
// the message it sends, and who may be answered.

#include <string>
#include <string_view>

#include "shell.hpp"

namespace veilora::shell {

// What the page-side API object sends for one invoke call.
struct Invocation {
  std::string token;  // proves the call came through the API object of the top frame
  std::string name;
  nlohmann::json args = nlohmann::json::object();
  std::string origin;  // location.origin of the calling document
  bool main_frame = false;
};

Result<Invocation> parse_invocation(std::string_view text);

// The JSON text the page-side object turns into a resolved or rejected
// promise: {"ok": true, "value": ...} or {"ok": false, "error": ...}, with the
// fields of `envelope` (an object) beside them, where a transport needs its
// own (which call the answer is for).
std::string encode_answer(const CommandAnswer& answer, nlohmann::json envelope = nlohmann::json::object());

// A fresh token for the page-side API object: 32 hexadecimal digits from the
// system's random source.
std::string make_ipc_token();

// Answers only calls of the main frame of the program's own origin, made
// through the API object (`token`), from a document of that origin
// (`document_origin`, as the host sees it); anything else is refused and
// nothing runs.
CommandAnswer dispatch_invocation(App& app, const CommandHandler& handler, const Invocation& call,
                                  const Origin& own, std::string_view token,
                                  std::string_view document_origin);

// Script run in the top frame at document start, before the page's scripts:
// defines `global` with core.invoke and invoke. Every call goes through
// `transport`, the backend's way to the host: JavaScript source of an
// expression whose value is a function that takes the message text and
// returns a Promise of the host's answer (the object encode_answer writes), or
// null where the backend's channel is missing, which leaves the page without
// the object. The expression is evaluated once, in the top frame only.
std::string api_object_script(std::string_view global, std::string_view transport, std::string_view token);

// The origin (scheme://host[:port]) of an absolute URI, lower-cased scheme and
// host; empty when the URI has none.
std::string origin_of(std::string_view uri);

}  // namespace veilora::shell
