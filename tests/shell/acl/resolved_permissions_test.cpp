/*
 * Resolves permission references against one small set of manifests and compares the allowed and
 * denied command names, or the error text, with a table. The sample is built afresh for each test,
 * so no state passes between rows. One table holds references that must resolve, the other those
 * that must fail, and both depend on the exact identifiers in the sample.
 */
#include "shell/acl/resolved_permissions.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using shell::acl::Manifest;
using shell::acl::ManifestMap;
using shell::acl::PermissionSet;

ManifestMap sample() {
  ManifestMap m;
  Manifest app;
  app.permissions.emplace("allow-go", shell::acl::allow_permission("go"));
  app.permissions.emplace("deny-go", shell::acl::deny_permission("go"));
  // The two sets name each other, so expanding either one leads back to it: loop-a, loop-b,
  // loop-a. Resolving must end in an error here rather than recurse without end.
  app.sets.emplace("loop-a", PermissionSet{"loop-a", "", {"loop-b"}});
  app.sets.emplace("loop-b", PermissionSet{"loop-b", "", {"loop-a"}});
  // No permission or set called allow-missing exists in this manifest, so the set itself is found
  // and the failure comes from its member.
  app.sets.emplace("broken", PermissionSet{"broken", "", {"allow-missing"}});
  m.emplace(std::string(shell::acl::kAppManifestKey), std::move(app));

  Manifest core;
  // Members with a manifest prefix reach into other manifests; the unprefixed members used further
  // down are looked up in the manifest that holds the set.
  core.default_set = PermissionSet{"default", "", {"core:window:default", "core:path:default"}};
  m.emplace("core", std::move(core));

  Manifest window;
  window.permissions.emplace("allow-title", shell::acl::allow_permission("title"));
  window.permissions.emplace("allow-close", shell::acl::allow_permission("close"));
  window.sets.emplace("getters", PermissionSet{"getters", "", {"allow-title"}});
  // Naming a set twice is not a cycle: the first expansion has finished when the second begins, so
  // this must resolve and still give title once.
  window.default_set = PermissionSet{"default", "", {"getters", "getters"}};
  m.emplace("core:window", std::move(window));

  Manifest path;
  path.permissions.emplace("allow-join", shell::acl::allow_permission("join"));
  path.default_set = PermissionSet{"default", "", {"allow-join"}};
  m.emplace("core:path", std::move(path));

  Manifest plugin;  // a plugin that is not part of the core
  plugin.permissions.emplace("allow-ping", shell::acl::allow_permission("ping"));
  m.emplace("echo", std::move(plugin));
  return m;
}

struct ResolveCase {
  const char* name;
  std::vector<std::string> references;
  std::set<std::string> allowed;
  std::set<std::string> denied;
  friend void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }
};

class ResolveTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, Resolves) {
  const ResolveCase& c = GetParam();
  auto resolved = shell::acl::resolve_permissions(sample(), c.references);
  // Stops the test on failure, because the lines below read through the result and need a value in
  // it.
  ASSERT_TRUE(resolved.ok()) << resolved.error().text;
  EXPECT_EQ(resolved->allowed, c.allowed);
  EXPECT_EQ(resolved->denied, c.denied);
}

// Traced for core:default: core:window:default leads to getters, then allow-title, giving
// "plugin:window|title", and core:path:default gives "plugin:path|join". The close command stays
// out because no set lists it. Commands of the application's own manifest keep their bare name,
// such as "go".
INSTANTIATE_TEST_SUITE_P(
    References, ResolveTest,
    testing::Values(
        ResolveCase{"bare_identifier_is_the_apps", {"allow-go"}, {"go"}, {}},
        ResolveCase{"deny_permission_denies", {"deny-go"}, {}, {"go"}},
        ResolveCase{"default_set_through_other_manifests",
                    {"core:default"},
                    {"plugin:path|join", "plugin:window|title"},
                    {}},
        ResolveCase{"one_permission_of_a_group", {"core:window:allow-close"}, {"plugin:window|close"}, {}},
        ResolveCase{"plugin_outside_core", {"echo:allow-ping"}, {"plugin:echo|ping"}, {}},
        ResolveCase{"nothing", {}, {}, {}}),
    [](const testing::TestParamInfo<ResolveCase>& row) { return row.param.name; });

struct FailCase {
  const char* name;
  std::string reference;
  // Matched as a substring, so the wording around it may change without breaking the row.
  const char* reason;
  friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class ResolveFailTest : public testing::TestWithParam<FailCase> {};

TEST_P(ResolveFailTest, Fails) {
  const FailCase& c = GetParam();
  auto resolved = shell::acl::resolve_permissions(sample(), {c.reference});
  ASSERT_FALSE(resolved.ok());
  EXPECT_NE(resolved.error().text.find(c.reason), std::string::npos) << resolved.error().text;
}

INSTANTIATE_TEST_SUITE_P(
    References, ResolveFailTest,
    testing::Values(FailCase{"unknown_manifest", "nope:allow-x", "no manifest \"nope\""},
                    FailCase{"unknown_permission", "allow-stop", "unknown permission \"__app-acl__:allow-stop\""},
                    FailCase{"no_default_set", "echo:default", "no default set"},
                    FailCase{"set_member_missing", "broken", "allow-missing"},
                    FailCase{"set_contains_itself", "loop-a", "contains itself"}),
    [](const testing::TestParamInfo<FailCase>& row) { return row.param.name; });

}  // namespace
