#pragma once
// The one access check the command channel runs before any dispatch, and the tables it reads.
#include <string>
#include <string_view>

#include "shell/acl/capability.h"
#include "shell/acl/manifest.h"

namespace shell::acl {

// Where the calling frame's page comes from: a page the shell serves itself (local), or a remote
// page whose origin the request carried.
struct CallOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string url;  // the origin (or address) of a remote page; empty for local
};

// Immutable once built. Thread-safety: const members from any thread, without locking.
class Authority {
 public:
  // Grants nothing.
  Authority() = default;
  Authority(ManifestMap manifests, ResolvedCapability capability)
      : manifests_(std::move(manifests)), capability_(std::move(capability)) {}

  // Default deny: true only when the command has an allowed execution context that matches both
  //  - the origin: a local context only a local page, a remote one only a remote page whose
  //    address matches its URL pattern (an origin that does not parse as a URL matches none), and
  //  - a label: the web view's label matches one of its web-view patterns, or the window's label
  //    one of its window patterns.
  // A command that also appears among the denied commands is refused whatever it is granted.
  bool allows(std::string_view command, std::string_view window_label, std::string_view webview_label,
              const CallOrigin& origin) const;

  const ManifestMap& manifests() const { return manifests_; }
  const ResolvedCapability& capability() const { return capability_; }

 private:
  ManifestMap manifests_;
  ResolvedCapability capability_;
};

// The refusal the page's promise is rejected with: "Command <command> not allowed by ACL".
std::string not_allowed_text(std::string_view command);

}  // namespace shell::acl
