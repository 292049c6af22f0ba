#pragma once
// What a web view that talks to its page in web messages (window.chrome.webview,
// the Windows web view) says to the page and hears from it, as plain text,
// with no platform call: the page-side API object over those messages, the top-frame
// guard for document-start scripts, command messages and their answers, and
// the page requests of the program's origin.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/ipc.hpp"
#include "shell/shell.hpp"

namespace veilora::shell {

// The page-side transport over window.chrome.webview: a function that posts
// one JSON text with an "id" added and resolves with the host's answer, the
// web message {"veilora": "answer", "id", "ok", "value" | "error"}.
std::string web_message_transport();

// The page-side API object (`global` with core.invoke and invoke) over that
// transport; defined in the top document only.
std::string page_api_script(std::string_view global, std::string_view token);

// `script` guarded so it runs only in the top document: the runtime runs
// document-start scripts in child frames too.
std::string top_frame_only(std::string_view script);

using InvocationDispatch =
    std::function<shell::CommandAnswer(const shell::Invocation&, std::string_view document_origin)>;

// The answer to one web message (a JSON text of the API object) from the
// document at `source_uri`; nothing when the message names no call to
// answer. Every call goes through `dispatch`, which decides who may run what.
std::optional<std::string> answer_web_message(std::string_view message, std::string_view source_uri,
                                              const InvocationDispatch& dispatch);

// The filter under which the runtime hands the origin's requests to the host.
std::string resource_filter(const shell::Origin& own);

// The start address of the page: "<origin>/<relative>".
std::string start_uri(const shell::Origin& own, std::string_view relative);

// The page request for a requested URI: its path without query or fragment,
// and the requesting document's origin (the Origin header, else the
// program's own).
shell::PageRequest page_request_for(std::string_view uri, std::string_view origin_header,
                                    const shell::Origin& own);

// The response headers as the runtime takes them: "Name: value" lines
// separated by CR LF, the content type first.
std::string response_header_block(const shell::PageResponse& response);

// The reason phrase for a status the page handler gives.
std::string reason_phrase(int status);

// Only documents of the program's own origin may be shown, in the top
// document or any frame.
bool navigation_allowed(std::string_view uri, const shell::Origin& own);

}  // namespace veilora::shell
