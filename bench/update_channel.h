#pragma once
// The update bench's rows through the real channel in a web view (needs a display).
#include <filesystem>

// Prints the rows; the installer file goes to a folder of its own under `dir`. The exit status.
int run_channel_rows(const std::filesystem::path& dir);
