#pragma once
// What every sign-in operation takes: the sign-in directory, the device-lock timeout, the
// credential slot and the sign-in HTTP client. Built fresh by each user and dropped after one
// operation; it belongs to the thread that built it (the client is single-threaded).
#include <chrono>
#include <filesystem>

#include "net/http_client.h"
#include "store/vault.h"

namespace signin {

struct SigninContext {
  std::filesystem::path dir;
  std::chrono::nanoseconds lock_timeout;
  VaultSlot slot;
  HttpClient client;
};

// signin_dir(), 3 s, vault_slot() and signin_http_client(). Never fails; reads the environment.
SigninContext make_signin_context();
// The same for a directory that the caller computed earlier (the page commands compute it
// before their job starts and build the rest on the pool thread).
SigninContext make_signin_context(std::filesystem::path dir);

}  // namespace signin
