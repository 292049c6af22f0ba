/*
 * Answers questions about the running main window over a Unix socket, one request and one answer
 * per connection. An accepted connection waits for its line; counters and state are answered at
 * once, while a script evaluation answers later from its own callback. Each answer goes out
 * through finish, which also closes the connection. The steps are GLib callbacks, with the request
 * handed along as a raw pointer that the next callback takes back into a unique_ptr.
 */
#include "inspector.hpp"

#if VEILORA_INSPECT

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

#include <string>

#include "gobject_ptr.hpp"
#include "shell/ipc.hpp"
#include "gtk_app.hpp"
#include "gtk_window.hpp"

namespace veilora::shell::gtk {
namespace {

class SocketInspector final : public Inspector {
 public:
  SocketInspector(GtkApp& app, const char* path) : app_(app) {
    // A socket file left by an earlier run would make binding to the same path fail.
    g_unlink(path);
    service_.reset(g_socket_service_new());
    g_autoptr(GSocketAddress) address = g_unix_socket_address_new(path);
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address, G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    g_signal_connect(service_.get(), "incoming", G_CALLBACK(on_incoming), this);
    g_socket_service_start(service_.get());
  }
  ~SocketInspector() override { g_socket_service_stop(service_.get()); }

 private:
  // One question on one connection; owned by the read or the evaluation
  // under way, and handed on from one to the next.
  struct Request {
    GObjectPtr<GSocketConnection> connection;
    GObjectPtr<GDataInputStream> input;
  };

  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    auto* inspector = static_cast<SocketInspector*>(self);
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    // The service drops its own reference to the connection once this handler returns, so the
    // request takes one to keep it open until the answer is written.
    auto request = std::make_unique<Request>(
        Request{GObjectPtr<GSocketConnection>(G_SOCKET_CONNECTION(g_object_ref(connection))),
                GObjectPtr<GDataInputStream>(g_data_input_stream_new(in))});
    // The callback's single data argument carries the request, so the inspector travels on the
    // stream object.
    g_object_set_data(G_OBJECT(request->input.get()), "inspector", inspector);
    // Fetched before the call because release() empties the unique_ptr, and the order in which
    // arguments are evaluated is not fixed.
    GDataInputStream* input = request->input.get();
    g_data_input_stream_read_line_async(input, G_PRIORITY_DEFAULT, nullptr, on_line, request.release());
    return TRUE;
  }

  static void on_line(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    auto* inspector = static_cast<SocketInspector*>(g_object_get_data(source, "inspector"));
    g_autofree char* line =
        g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
    // One JSON request a line, {"op": ...}; one answer line, {"ok", "value" | "error"}.
    const auto asked = nlohmann::json::parse(line ? line : "", nullptr, false);
    // Parsing is told not to throw: a closed connection or malformed text gives a non-object,
    // hence an empty op that ends as unknown.
    const std::string op = asked.is_object() ? asked.value("op", "") : "";
    // The cast gives null for a missing window as well as for one of another type. This is checked
    // before the op, so without a main window even an unknown op is answered with that failure.
    auto* window = dynamic_cast<GtkShellWindow*>(inspector->app_.find_window("main"));
    if (!window) {
      finish(*request, encode_answer(CommandAnswer::failure("no main window")));
      return;
    }
    if (op == "refused_navigations") {
      finish(*request, encode_answer(CommandAnswer::success(window->refused_navigations())));
      return;
    }
    if (op == "showing") {
      finish(*request, encode_answer(CommandAnswer::success(window->showing_state())));
      return;
    }
    if (op != "eval") {
      finish(*request, encode_answer(CommandAnswer::failure("unknown op '" + op + "'")));
      return;
    }
    const std::string expression = asked.value("expression", "");
    // The page builds the whole answer itself: 1+1 comes back as {"ok":true,"value":2}, and a
    // thrown exception becomes an ok:false answer. Undefined is turned into null because
    // JSON.stringify would otherwise leave the value key out. The parentheses admit an expression
    // only; a syntax error, such as from an empty expression, stops the whole script before its
    // try block runs and surfaces in on_evaluated.
    const std::string script = "(function(){try{var v=(" + expression +
                               ");return JSON.stringify({ok:true,value:v===undefined?null:v});}"
                               "catch(e){return JSON.stringify({ok:false,error:String(e)});}})()";
    webkit_web_view_evaluate_javascript(window->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        on_evaluated, request.release());
  }

  static void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    std::string answer;
    if (value && jsc_value_is_string(value)) {
      g_autofree char* text = jsc_value_to_string(value);
      answer = text;
    } else {
      // Only fixed texts are put in here, so the hand-built JSON needs no escaping.
      answer = std::string("{\"ok\":false,\"error\":\"") + (error ? "evaluation failed" : "no value") + "\"}";
    }
    finish(*request, answer);
  }

  static void finish(Request& request, const std::string& answer) {
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(request.connection.get()));
    const std::string line = answer + "\n";
    // This returns only when the whole line is written or the write has failed, so the close can
    // follow directly.
    g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(request.connection.get()), nullptr, nullptr);
  }

  GtkApp& app_;
  GObjectPtr<GSocketService> service_;
};

}  // namespace

std::unique_ptr<Inspector> Inspector::create(GtkApp& app) {
  const char* path = g_getenv("VEILORA_INSPECT_SOCKET");
  // An unset or empty variable gives no inspector, so callers must accept null.
  if (!path || !*path) return nullptr;
  return std::make_unique<SocketInspector>(app, path);
}

}  // namespace veilora::shell::gtk

#else

namespace veilora::shell::gtk {

std::unique_ptr<Inspector> Inspector::create(GtkApp&) {
  return nullptr;
}

}  // namespace veilora::shell::gtk

#endif
