#include "single_instance.hpp"

#include "activation.hpp"

namespace veilora {

void handle_handoff(shell::App& app, const std::vector<std::string>& /*args*/, const std::string& /*cwd*/) {
  show_main_window(app);
}

}  // namespace veilora
