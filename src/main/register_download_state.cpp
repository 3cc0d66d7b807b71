#include "main/register_download_state.h"

#include <memory>

#include "main/download_state.h"

namespace vexlo {

void register_download_state(shell::ApplicationHandle& app) {
  // set_state() keeps the first value of a type, so a second registration changes nothing.
  (void)app.set_state(std::make_shared<DownloadState>());
}

}  // namespace vexlo
