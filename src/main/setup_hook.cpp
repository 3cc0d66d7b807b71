#include "main/setup_hook.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "main/boot_language.h"
#include "main/fatal.h"
#include "main/locale_environment.h"
#include "main/main_init_script.h"
#include "main/media_capture.h"
#include "main/permission_policy.h"
#include "main/register_download_state.h"
#include "signin/shared_signin_switch.h"
#include "signin/signed_out_watcher.h"
#include "signin/start_decision.h"
#include "weburl/url.h"

namespace vexlo {
namespace {

bool begins_with_http(std::string_view text) { return text.size() >= 4 && text.substr(0, 4) == "http"; }

std::variant<shell::ExternalPage, shell::AppPage> first_page(const std::string& page_address) {
  if (!begins_with_http(page_address)) return shell::AppPage{"index.html"};
  const auto parsed = weburl::parse(page_address);
  if (!parsed) fatal("invalid start address");
  return shell::ExternalPage{parsed->href()};
}

std::optional<std::string> host_of(std::string_view address) {
  const auto parsed = weburl::parse(address);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  return parsed->hostname();
}

}  // namespace

shell::Result<void> setup_hook(const SetupHookState& state, shell::ApplicationHandle& app) {
  register_download_state(app);

  const std::string page_address = signin::start_decision(state.start_address);

  shell::WindowOptions options;
  options.label = "main";
  options.page = first_page(page_address);
  options.title = state.title;
  options.inner_size = {1280, 800};
  options.min_inner_size = shell::LogicalSize{480, 360};
  options.maximized = true;
  options.visible = true;
  // Not the page address: a hand-off address carries a ticket that is spent once used.
  options.crash_page = first_page(state.start_address);
  options.init_scripts = {main_init_script(state.start_address, boot_language(LocaleEnvironment::from_process()))};

  auto created = app.create_window(std::move(options));
  if (!created) return created.error();
  const shell::Window main = *created;

  // Delivery failures of these closures leave the web view at its defaults; start-up goes on.
  (void)main.with_native_view([](WebKitWebView* view) { enable_media_capture(view); });
  if (begins_with_http(state.start_address)) {
    (void)main.with_native_view(
        [host = host_of(state.start_address)](WebKitWebView* view) { install_permission_policy(view, host); });
  }

  if (signin::shared_signin_enabled()) signin::attach_watchers(main, state.start_address);
  return {};
}

}  // namespace vexlo
