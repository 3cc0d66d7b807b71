#pragma once
// PLACEHOLDER interface, to be completed by the access-control work: the permission manifests, the
// resolved capability and the one access check the channel runs before any dispatch.
#include <string>
#include <string_view>

namespace shell::acl {

// Where the calling frame's page comes from: a page the shell serves itself (local), or a remote
// page whose origin the request carried.
struct CallOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string url;  // the origin (or address) of a remote page; empty for local
};

class Authority {
 public:
  Authority() = default;
  // Any thread (the tables are immutable). Default deny: true only when an execution context of
  // the command matches both the origin and a window (or web-view) label pattern.
  bool allows(std::string_view command, std::string_view window_label, std::string_view webview_label,
              const CallOrigin& origin) const;
};

}  // namespace shell::acl
