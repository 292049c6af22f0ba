// Veilora: start-up and the run loop.

#include <cstdio>
#include <string>

#include "command_line.hpp"
#include "data_folder.hpp"
#include "identity.hpp"
#include "shell/shell.hpp"
#include "startup.hpp"

int main(int argc, char** argv) {
  using namespace veilora;

  // Nothing is started for a command line the program does not take.
  auto request = parse_command_line(shell::command_line_arguments(argc, argv));
  if (!request) {
    std::fprintf(stderr, "%s\n", request.error().message.c_str());
    return USAGE_EXIT_STATUS;
  }

  // Before anything of the shell exists, while this is the only thread.
  auto platform = native_data_folder_platform();
  DataFolderChoice choice = choose_data_folder(*platform);
  auto profile = prepare_data_folder(choice, *platform);
  std::string data_folder = std::move(choice.folder);
  if (!profile) shell::fatal("Failed to set the web-view data folder: " + profile.error().message);

  shell::Builder builder;
  register_parts(builder, data_folder, *request);

  shell::AppContext context = app_context();
  context.profile_folder = std::move(*profile);
  auto app = std::move(builder).build(std::move(context));
  if (!app) shell::fatal("error while running the application: " + app.error().message);
  (*app)->run();
}
