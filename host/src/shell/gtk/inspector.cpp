#include "inspector.hpp"

#if VEILORA_INSPECT

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

#include <string>

#include "gtk_app.hpp"
#include "gtk_window.hpp"

namespace veilora::shell::gtk {
namespace {

class SocketInspector final : public Inspector {
 public:
  SocketInspector(GtkApp& app, const char* path) : app_(app) {
    g_unlink(path);
    service_ = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(path);
    g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                  G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    g_object_unref(address);
    g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
    g_socket_service_start(service_);
  }
  ~SocketInspector() override {
    g_socket_service_stop(service_);
    g_object_unref(service_);
  }

 private:
  struct Request {
    GSocketConnection* connection;
    GDataInputStream* input;
  };

  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    auto* inspector = static_cast<SocketInspector*>(self);
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    auto* request = new Request{G_SOCKET_CONNECTION(g_object_ref(connection)), g_data_input_stream_new(in)};
    g_object_set_data(G_OBJECT(request->input), "inspector", inspector);
    g_data_input_stream_read_line_async(request->input, G_PRIORITY_DEFAULT, nullptr, on_line, request);
    return TRUE;
  }

  static void on_line(GObject* source, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<Request*>(data);
    auto* inspector = static_cast<SocketInspector*>(g_object_get_data(source, "inspector"));
    char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
    std::string expression = line ? line : "";
    g_free(line);
    auto* window = dynamic_cast<GtkShellWindow*>(inspector->app_.find_window("main"));
    if (!window) {
      finish(request, "{\"ok\":false,\"error\":\"no main window\"}");
      return;
    }
    const std::string script =
        "(function(){try{var v=(" + expression +
        ");return JSON.stringify({ok:true,value:v===undefined?null:v});}"
        "catch(e){return JSON.stringify({ok:false,error:String(e)});}})()";
    webkit_web_view_evaluate_javascript(window->web_view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        on_evaluated, request);
  }

  static void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<Request*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    std::string answer;
    if (value && jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      answer = text;
      g_free(text);
    } else {
      answer = std::string("{\"ok\":false,\"error\":\"") + (error ? "evaluation failed" : "no value") + "\"}";
    }
    if (error) g_error_free(error);
    if (value) g_object_unref(value);
    finish(request, answer);
  }

  static void finish(Request* request, const std::string& answer) {
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(request->connection));
    const std::string line = answer + "\n";
    g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(request->connection), nullptr, nullptr);
    g_object_unref(request->input);
    g_object_unref(request->connection);
    delete request;
  }

  GtkApp& app_;
  GSocketService* service_ = nullptr;
};

}  // namespace

std::unique_ptr<Inspector> Inspector::create(GtkApp& app) {
  const char* path = g_getenv("VEILORA_INSPECT_SOCKET");
  if (!path || !*path) return nullptr;
  return std::make_unique<SocketInspector>(app, path);
}

}  // namespace veilora::shell::gtk

#else

namespace veilora::shell::gtk {

std::unique_ptr<Inspector> Inspector::create(GtkApp&) { return nullptr; }

}  // namespace veilora::shell::gtk

#endif
