// The interface module's only exported symbol.
#include "gtk_app.hpp"
#include "gtk_single_instance.hpp"

// The interface module's one entry point, found by the launcher with dlsym.
extern "C" __attribute__((visibility("default"))) void veilora_ui_build(
    veilora::shell::gtk::UiBuildCall* call) {
  call->result.emplace(veilora::shell::gtk::build_app(std::move(*call->registrations),
                                                      std::move(*call->context), std::move(call->instance)));
}
