#pragma once
// The resolved capability: for each command key, the places it may be called from.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/acl/glob.h"
#include "shell/acl/permission.h"
#include "weburl/url_pattern.h"

namespace shell::acl {

// One grant of one command: which windows or web views, and which pages.
// Thread-safety: plain values; const access from any thread.
struct ExecutionContext {
  // A page the shell serves itself (on the app-local scheme).
  struct Local {};
  // A remote page whose address matches the pattern; `source` is the text it was parsed from.
  struct Remote {
    weburl::UrlPattern pattern;
    std::string source;
  };

  std::optional<std::uint64_t> scope_id;
  std::vector<Glob> windows;   // over window labels
  std::vector<Glob> webviews;  // over web-view labels
  std::variant<Local, Remote> context;
};

using CommandGrants = std::map<std::string, std::vector<ExecutionContext>>;

struct ResolvedCapability {
  CommandGrants allowed;  // command key → contexts, byte order of the key
  CommandGrants denied;
  std::map<std::uint64_t, Scopes> command_scopes;
  std::map<std::string, Scopes> global_scopes;  // by plugin key
};

}  // namespace shell::acl
