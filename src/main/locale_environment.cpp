#include "main/locale_environment.h"

#include <cstdlib>

namespace vexlo {
namespace {

std::optional<std::string> read(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

LocaleEnvironment LocaleEnvironment::from_process() {
  return LocaleEnvironment{read("LANGUAGE"), read("LC_ALL"), read("LC_MESSAGES"), read("LANG")};
}

}  // namespace vexlo
