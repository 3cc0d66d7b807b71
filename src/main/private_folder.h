#pragma once
// The checks that keep the update folder ours. It lies in the shared temporary directory, where
// another local user could create it first or plant a link in it. So it must be a real directory
// of ours with no group or other permissions (a folder of ours with looser permissions is set to
// 0700), and every file in it is opened relative to that verified folder without following links
// and checked to be a regular file of ours before it is written or started.
//
// Threads: any; nothing here keeps state.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/unique_fd.h"
#include "main/download_state.h"
#include "main/update_error.h"
#include "shell/result.h"

namespace vexlo {

// `path` as text for an error the page receives.
std::string display_path(const std::filesystem::path& path);

// Opens the update folder, refusing anything but a real directory of this user; one of ours with
// group or other permissions is narrowed to 0700 first. With `create`, the folder and its parents
// are made when missing.
shell::Result<base::UniqueFd, UpdateError> open_private_folder(const std::filesystem::path& folder, bool create);

// Opens the download's file inside the verified folder `dirfd` without following a link, and
// refuses anything but a regular file of this user with a single link.
shell::Result<base::UniqueFd, UpdateError> open_in_folder(int dirfd, const InstallerDownload& download, int flags,
                                                    mode_t mode = 0);

}  // namespace vexlo
