/*
 * Expands permission references depth first and collects the command keys they allow and deny. One
 * resolver handles the whole list, so what one reference finished is not walked again for the
 * next. The first failure ends the walk, and no partial result is returned.
 */
#include "shell/acl/resolved_permissions.h"

#include <algorithm>
#include <string_view>

namespace shell::acl {
namespace {

class Resolver {
 public:
  explicit Resolver(const ManifestMap& manifests) : manifests_(manifests) {}

  // `within` is the manifest a bare identifier belongs to: the application's for the caller's
  // references, the enclosing set's own for members.
  Result<void> reference(std::string_view ref, std::string_view within) {
    const auto colon = ref.rfind(':');
    const std::string manifest_key(colon == std::string_view::npos ? within : ref.substr(0, colon));
    const std::string identifier(colon == std::string_view::npos ? ref : ref.substr(colon + 1));
    const std::string full = manifest_key + ":" + identifier;

    const auto manifest = manifests_.find(manifest_key);
    if (manifest == manifests_.end()) return Error{"unknown permission \"" + full + "\": no manifest \"" + manifest_key + "\""};

    // The stack holds just the sets still being expanded. If a lists b and b lists a, the second a
    // is found here; a set reached again after it was finished is no cycle and ends at the next
    // check.
    if (std::find(stack_.begin(), stack_.end(), full) != stack_.end()) {
      return Error{"permission set \"" + full + "\" contains itself"};
    }
    if (done_.count(full) != 0) return {};

    const Manifest& m = manifest->second;
    const PermissionSet* set = nullptr;
    // The name `default` is taken first, then permissions, then sets, so a permission hides a set
    // of the same name.
    if (identifier == "default") {
      if (!m.default_set) return Error{"unknown permission \"" + full + "\": the manifest has no default set"};
      set = &*m.default_set;
    } else if (const auto p = m.permissions.find(identifier); p != m.permissions.end()) {
      for (const auto& command : p->second.allow) result_.allowed.insert(command_key(manifest_key, command));
      for (const auto& command : p->second.deny) result_.denied.insert(command_key(manifest_key, command));
      done_.insert(full);
      return {};
    } else if (const auto s = m.sets.find(identifier); s != m.sets.end()) {
      set = &s->second;
    } else {
      return Error{"unknown permission \"" + full + "\""};
    }

    stack_.push_back(full);
    for (const auto& member : set->permissions) {
      // A failure leaves the stack as it is, so the resolver must not be used afterwards.
      if (auto r = reference(member, manifest_key); !r.ok()) return r;
    }
    stack_.pop_back();
    done_.insert(full);
    return {};
  }

  // Empties the resolver; call it once, after the last reference.
  ResolvedPermissions take() { return std::move(result_); }

 private:
  const ManifestMap& manifests_;
  std::vector<std::string> stack_;
  std::set<std::string> done_;
  ResolvedPermissions result_;
};

}  // namespace

// No references give two empty sets. A key that is both allowed and denied stays in both.
Result<ResolvedPermissions> resolve_permissions(const ManifestMap& manifests,
                                                const std::vector<std::string>& references) {
  Resolver resolver(manifests);
  for (const auto& ref : references) {
    if (auto r = resolver.reference(ref, kAppManifestKey); !r.ok()) return r.error();
  }
  return resolver.take();
}

}  // namespace shell::acl
