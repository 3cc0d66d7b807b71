#pragma once
// The per-user sign-in directory that every desktop program of the maker shares. Its place and
// name are an interface with those programs: the same environment must give the same path.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace signin {

// The 32-bit hash of HOME that names the directory. Its constants are the low 32 bits of the
// 64-bit FNV-1a offset basis and prime; the other programs compute exactly this value.
inline constexpr std::uint32_t kSigninDirHashBasis = 0x84222325u;
inline constexpr std::uint32_t kSigninDirHashPrime = 0x1B3u;
std::uint32_t signin_dir_hash(std::string_view home);

// "vexlo-signin-" and the hash as 8 lower-case hex digits. A HOME that is absent or not UTF-8
// hashes as the empty text.
std::string signin_dir_name(std::optional<std::string_view> home);

// The environment values that decide the directory, as raw bytes; nullopt for unset.
struct SigninDirEnv {
  std::optional<std::string> signin_dir;       // VEXLO_SIGNIN_DIR
  std::optional<std::string> xdg_runtime_dir;  // XDG_RUNTIME_DIR
  std::optional<std::string> home;             // HOME
  std::optional<std::string> tmpdir;           // TMPDIR, the system temporary directory's choice
};
SigninDirEnv read_signin_dir_env();
std::filesystem::path signin_dir(const SigninDirEnv& env);

// The directory for the current environment. Computed afresh on every call (nothing caches it);
// never fails. Any thread, as long as no thread changes the environment meanwhile.
std::filesystem::path signin_dir();

}  // namespace signin
