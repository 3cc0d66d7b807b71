/*
 * Derives the sign-in directory from a snapshot of the environment. Reading the variables is kept
 * apart from the choice, so signin_dir(env) depends on its argument alone.
 */
#include "store/signin_dir.h"

#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace signin {
namespace {

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

bool set_and_not_empty(const std::optional<std::string>& v) { return v.has_value() && !v->empty(); }

}  // namespace

std::uint32_t signin_dir_hash(std::string_view home) {
  std::uint32_t h = kSigninDirHashBasis;
  for (char c : home) {
    // Without the cast, a byte from 0x80 up could sign-extend and change the upper bits too.
    // Traced for "a": 0x84222325 ^ 0x61 = 0x84222344, and times 0x1B3 that leaves 0x8601ec8c.
    h ^= static_cast<unsigned char>(c);
    h *= kSigninDirHashPrime;  // unsigned arithmetic keeps the low 32 bits
  }
  return h;
}

std::string signin_dir_name(std::optional<std::string_view> home) {
  std::string_view text;
  if (home.has_value() && base::is_valid_utf8(*home)) text = *home;
  // Eight digits and the terminating null.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(signin_dir_hash(text)));
  return std::string("vexlo-signin-") + hex;
}

SigninDirEnv read_signin_dir_env() {
  return SigninDirEnv{env_value("VEXLO_SIGNIN_DIR"), env_value("XDG_RUNTIME_DIR"), env_value("HOME"),
                      env_value("TMPDIR")};
}

std::filesystem::path signin_dir(const SigninDirEnv& env) {
  // An override is used as it stands, with no hashed name appended. An empty variable counts as
  // unset here and below.
  if (set_and_not_empty(env.signin_dir)) return std::filesystem::path(*env.signin_dir);
  std::filesystem::path base;
  if (set_and_not_empty(env.xdg_runtime_dir)) {
    base = *env.xdg_runtime_dir;
  } else if (set_and_not_empty(env.tmpdir)) {
    base = *env.tmpdir;
  } else {
    base = "/tmp";
  }
  std::optional<std::string_view> home;
  if (env.home.has_value()) home = *env.home;
  return base / signin_dir_name(home);
}

std::filesystem::path signin_dir() { return signin_dir(read_signin_dir_env()); }

}  // namespace signin
