#include "main/register_download_state.h"

#include <memory>

#include "main/download_state.h"

namespace vexlo {

void register_download_state(shell::AppHandle& app) {
  // manage() keeps the first value of a type, so a second registration changes nothing.
  (void)app.manage(std::make_shared<DownloadState>());
}

}  // namespace vexlo
