/*
 * Builds a fresh context on each call; the overload without arguments resolves the directory and
 * delegates to the other.
 */
#include "store/signin_context.h"

#include "store/device_lock.h"
#include "store/signin_dir.h"

namespace signin {

SigninContext make_signin_context(std::filesystem::path dir) {
  return SigninContext{std::move(dir), kLockTimeout, vault_slot(), signin_http_client()};
}

SigninContext make_signin_context() { return make_signin_context(signin_dir()); }

}  // namespace signin
