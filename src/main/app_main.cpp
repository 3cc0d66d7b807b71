#include "main/app_main.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "main/command_handler.h"
#include "main/command_line_modes.h"
#include "main/configuration_thread.h"
#include "main/embedded_assets.h"
#include "main/fatal.h"
#include "main/locale_environment.h"
#include "main/product_title.h"
#include "main/setup_hook.h"
#include "main/start_address.h"
#include "main/webview_environment.h"
#include "shell/application.h"

namespace vexlo {

void app_main(int argc, char** argv) {
  run_signin_mode_if_requested(argc, argv);

  set_webview_environment_defaults();

  SetupHookState state;
  state.start_address = start_address(argc, argv);
  state.title = product_title(LocaleEnvironment::from_process());

  shell::ApplicationBuilder builder;
  builder.on_command(&command_handler);
  builder.on_start([state = std::move(state)](shell::ApplicationHandle& app) { return setup_hook(state, app); });

  shell::ApplicationContext context = build_context_on_configuration_thread(embedded_assets());

  auto app = builder.build(std::move(context));
  if (!app) fatal("error while running vexlo desktop shell: " + app.error().text);

  const int code = app->run();
  std::exit(code);
}

}  // namespace vexlo
