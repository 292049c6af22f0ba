// Veilora: start-up and the run loop.

#include <string>

#include "data_folder.hpp"
#include "identity.hpp"
#include "shell/shell.hpp"
#include "startup.hpp"

int main() {
  using namespace veilora;

  // Before anything of the shell exists, while this is the only thread.
  auto platform = native_data_folder_platform();
  DataFolderChoice choice = choose_data_folder(*platform);
  auto profile = prepare_data_folder(choice, *platform);
  std::string data_folder = std::move(choice.folder);
  if (!profile) shell::fatal("Failed to set the web-view data folder: " + profile.error().message);

  shell::Builder builder;
  register_parts(builder, std::move(data_folder));

  shell::AppContext context = app_context();
  context.profile_folder = std::move(*profile);
  auto app = std::move(builder).build(std::move(context));
  if (!app) shell::fatal("error while running the application: " + app.error().message);
  (*app)->run();
}
