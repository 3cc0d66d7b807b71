// The credential store against a real Secret Service: gnome-keyring-daemon on a private
// session bus, started for each test by session_bus.sh --keyring.
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "base/glib_handles.h"
#include "record_printer.h"
#include "test_process.h"
#include "store/signin_context.h"
#include "store/vault.h"

namespace signin {
namespace {

using signin_test::run_program;

// A service name of the test's own, so the assertions see only what the test wrote.
VaultSlot test_slot() { return VaultSlot{"test.vexlo.desktop.signin", "shared"}; }

// The two records differ in user, token and time, so a comparison shows which of them the store
// returned. Their tokens must stay long enough to be accepted, since a five-character one counts
// as no record below.
const SharedRecord kFirst{1, "user-1", "first-refresh-token-0001", 1700000000001};
const SharedRecord kSecond{1, "user-2", "second-refresh-token-002", 1700000000002};

// Appends the name and value pairs that secret-tool takes as separate arguments. The "application"
// attribute is left out, so a lookup also finds items that carry it with any value.
std::vector<std::string> with_attributes(std::vector<std::string> head, const VaultSlot& slot) {
  for (const char* s : {"service", slot.service.c_str(), "username", slot.user.c_str(), "target", "default"}) {
    head.emplace_back(s);
  }
  return head;
}

std::string lookup_with_secret_tool(const VaultSlot& slot) {
  const auto r = run_program(with_attributes({"secret-tool", "lookup"}, slot), "");
  // ASSERT_ macros return without a value and so cannot be used in a function that returns a
  // string. A failed lookup is recorded here and the test goes on with whatever was printed.
  EXPECT_EQ(r.status, 0) << "secret-tool lookup";
  return r.out;
}

// The secret goes in through stdin, not the argument list. Storing again with the same attributes
// replaces the item, while a different extra attribute makes a second item; the tests below use
// both effects.
void store_with_secret_tool(const VaultSlot& slot, const std::string& secret, std::vector<std::string> extra = {}) {
  auto argv = with_attributes({"secret-tool", "store", "--label=written by another program"}, slot);
  argv.insert(argv.end(), extra.begin(), extra.end());
  // A failed ASSERT_ leaves this helper only; the calling test is marked as failed but continues.
  ASSERT_EQ(run_program(argv, secret).status, 0) << "secret-tool store";
}

using base::GHashTablePtr;
using base::GObjectListPtr;
using base::ObjectRef;


// What another program finds in the store: every item with the slot's service.
struct SeenItem {
  std::string collection;
  std::map<std::string, std::string> attributes;
  std::string secret;
  std::string content_type;
};

// Searches by service alone, so an item stored under another user name, or a duplicate, shows up
// in the count as well. The items are read through libsecret directly and not through the vault
// functions under test.
std::vector<SeenItem> items_of_service(const VaultSlot& slot) {
  std::vector<SeenItem> out;
  GError* error = nullptr;
  const auto service =
      ObjectRef<SecretService>::adopt(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  EXPECT_TRUE(service);
  if (!service) return out;
  // The table is made without free functions and borrows both strings, so the slot must outlive
  // it. The const_casts only satisfy the C signature.
  GHashTablePtr attrs(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attrs.get(), const_cast<char*>("service"), const_cast<char*>(slot.service.c_str()));
  // Without SECRET_SEARCH_ALL the search would stop at one item and hide duplicates. Without
  // SECRET_SEARCH_LOAD_SECRETS the items would come back with no secret to compare.
  GObjectListPtr items(secret_service_search_sync(
      service.get(), nullptr, attrs.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error));
  EXPECT_EQ(error, nullptr);
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    SeenItem seen;
    const gchar* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    // Cuts off the last part of the object path, which names the item: ".../collection/login/1"
    // becomes ".../collection/login".
    seen.collection = std::string(path).substr(0, std::string(path).rfind('/'));
    GHashTablePtr item_attrs(secret_item_get_attributes(item));
    GHashTableIter it;
    gpointer k;
    gpointer v;
    g_hash_table_iter_init(&it, item_attrs.get());
    while (g_hash_table_iter_next(&it, &k, &v)) seen.attributes[static_cast<char*>(k)] = static_cast<char*>(v);
    // This returns a reference that has to be released, or null when no secret was loaded; in that
    // case the secret and content type stay empty.
    std::unique_ptr<SecretValue, base::FreeWith<secret_value_unref>> value(secret_item_get_secret(item));
    if (value) {
      gsize len = 0;
      const gchar* bytes = secret_value_get(value.get(), &len);
      // The bytes belong to the value and are copied before it is released. Using the length keeps
      // any NUL bytes in the secret.
      seen.secret.assign(bytes, len);
      seen.content_type = secret_value_get_content_type(value.get());
    }
    out.push_back(std::move(seen));
  }
  return out;
}

// Resolves the "default" alias to the object path of the collection behind it. Every failure gives
// an empty string, which cannot equal a real path, so the comparisons that use it fail.
std::string default_collection_path() {
  GError* error = nullptr;
  const auto service = ObjectRef<SecretService>::adopt(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
  if (!service) return {};
  const auto collection = ObjectRef<SecretCollection>::adopt(
      secret_collection_for_alias_sync(service.get(), "default", SECRET_COLLECTION_NONE, nullptr, &error));
  if (!collection) return {};
  return g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
}

// Checks the setup that the other tests rest on: they store through the default collection, which
// here has to be the login keyring.
TEST(Vault, TestKeyringIsTheDefaultCollection) {
  EXPECT_EQ(default_collection_path(), "/org/freedesktop/secrets/collection/login");
}

TEST(Vault, StoreReadReplaceDeleteTwice) {
  const VaultSlot slot = test_slot();
  EXPECT_TRUE(std::holds_alternative<NoRecord>(read_shared_record(slot)));

  ASSERT_TRUE(vault_store(slot, shared_record_to_json(kFirst)).ok());
  auto read = read_shared_record(slot);
  // Must be fatal, because std::get on a variant that holds another alternative throws.
  ASSERT_TRUE(std::holds_alternative<SharedRecord>(read));
  EXPECT_EQ(std::get<SharedRecord>(read), kFirst);

  ASSERT_TRUE(vault_store(slot, shared_record_to_json(kSecond)).ok());
  read = read_shared_record(slot);
  ASSERT_TRUE(std::holds_alternative<SharedRecord>(read));
  EXPECT_EQ(std::get<SharedRecord>(read), kSecond);
  EXPECT_EQ(items_of_service(slot).size(), 1u);  // replaced, not added

  // The sign-out announces only a delete that removed something: the answer tells the two apart.
  auto removed = vault_delete(slot);
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(removed.value());
  EXPECT_TRUE(std::holds_alternative<NoRecord>(read_shared_record(slot)));
  // With nothing left to remove, the delete still succeeds, but its value is false.
  removed = vault_delete(slot);
  ASSERT_TRUE(removed.ok());
  EXPECT_FALSE(removed.value());
  EXPECT_TRUE(items_of_service(slot).empty());
}

TEST(Vault, ItemIsWhatTheOtherProgramsLookFor) {
  const VaultSlot slot = test_slot();
  const std::string text = shared_record_to_json(kFirst);
  ASSERT_TRUE(vault_store(slot, text).ok());
  const auto items = items_of_service(slot);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].collection, default_collection_path());
  // Comparing whole maps also catches an extra attribute, which a check of single keys would miss.
  const std::map<std::string, std::string> expected{
      {"service", slot.service}, {"username", "shared"}, {"target", "default"}, {"application", kVaultApplication}};
  // gnome-keyring adds the item type as "xdg:schema" once it has reloaded its keyring file,
  // which happens at a moment of its own choosing; that attribute is the store's, not ours.
  auto attributes = items[0].attributes;
  attributes.erase("xdg:schema");
  EXPECT_EQ(attributes, expected);
  EXPECT_EQ(items[0].secret, text);
  EXPECT_EQ(items[0].content_type, "text/plain");
  // secret-tool searches by service, username and target only, so this shows that a client unaware
  // of "application" still finds the item.
  EXPECT_EQ(lookup_with_secret_tool(slot), text);
}

TEST(Vault, ReadsAndReplacesAnItemWrittenByAnotherClient) {
  const VaultSlot slot = test_slot();
  // This item has no "application" attribute, unlike one written by vault_store. The store below
  // must still replace it; a second item would make later reads fail as ambiguous.
  store_with_secret_tool(slot, shared_record_to_json(kFirst));
  auto read = read_shared_record(slot);
  ASSERT_TRUE(std::holds_alternative<SharedRecord>(read));
  EXPECT_EQ(std::get<SharedRecord>(read), kFirst);

  ASSERT_TRUE(vault_store(slot, shared_record_to_json(kSecond)).ok());
  EXPECT_EQ(items_of_service(slot).size(), 1u);
  EXPECT_EQ(lookup_with_secret_tool(slot), shared_record_to_json(kSecond));

  EXPECT_TRUE(vault_delete(slot).ok());
  EXPECT_TRUE(items_of_service(slot).empty());
}

TEST(Vault, ReadsThroughTheContextSlot) {
  // The directory does not exist, and the store and read below work all the same: they need the
  // context's slot, not its folder.
  SigninContext context = make_signin_context("/nonexistent-signin-dir");
  EXPECT_EQ(context.slot.user, "shared");
  EXPECT_EQ(context.lock_timeout, std::chrono::seconds(3));
  // Swapped in before anything is written, so the test does not touch the slot that the context
  // was made with.
  context.slot = test_slot();
  ASSERT_TRUE(vault_store(context.slot, shared_record_to_json(kFirst)).ok());
  auto read = read_shared_record(context);
  ASSERT_TRUE(std::holds_alternative<SharedRecord>(read));
  EXPECT_EQ(std::get<SharedRecord>(read), kFirst);
}

struct StoredTextCase {
  const char* name;
  std::string secret;
  bool store_failure;  // otherwise "no record"
};

TEST(Vault, InvalidSecretsAreNoRecordButNonTextIsAFailure) {
  const StoredTextCase cases[] = {
      {"not JSON", "hello", false},
      {"version 2", R"({"v":2,"user_id":"u","refresh_token":"abcdefghijklmnop"})", false},
      {"token too short", R"({"v":1,"user_id":"u","refresh_token":"short"})", false},
      {"not UTF-8", "\xff\xfe{}", true},
  };
  const VaultSlot slot = test_slot();
  for (const auto& c : cases) {
    // Replaces the item of the row before, as the attributes are the same. Otherwise the second
    // row would already run into the failure for more than one match.
    store_with_secret_tool(slot, c.secret);
    const auto read = read_shared_record(slot);
    if (c.store_failure) {
      ASSERT_TRUE(std::holds_alternative<StoreFailure>(read)) << c.name;
      EXPECT_FALSE(std::get<StoreFailure>(read).text.empty()) << c.name;
      // The failure text may end up in front of a user or in a log, so it must not quote the
      // stored secret.
      EXPECT_EQ(std::get<StoreFailure>(read).text.find(c.secret), std::string::npos) << c.name;
    } else {
      EXPECT_TRUE(std::holds_alternative<NoRecord>(read)) << c.name;
    }
    EXPECT_EQ(lookup_with_secret_tool(slot), c.secret) << c.name << ": reading must not repair or delete";
  }
}

TEST(Vault, MoreThanOneMatchingItemIsAFailure) {
  const VaultSlot slot = test_slot();
  // The differing "application" values keep the second store from replacing the first item, yet
  // both items match the slot's three attributes.
  store_with_secret_tool(slot, shared_record_to_json(kFirst), {"application", "one"});
  store_with_secret_tool(slot, shared_record_to_json(kSecond), {"application", "two"});
  ASSERT_EQ(items_of_service(slot).size(), 2u);
  EXPECT_TRUE(std::holds_alternative<StoreFailure>(read_shared_record(slot)));
  // With two matches there is no telling which record is right, so store and delete refuse as
  // well. The count at the end shows that neither added nor removed an item.
  EXPECT_FALSE(vault_store(slot, shared_record_to_json(kFirst)).ok());
  EXPECT_FALSE(vault_delete(slot).ok());
  EXPECT_EQ(items_of_service(slot).size(), 2u);
}

// Each neighbour shares one half of the slot, the service or the user, so a search that ignored
// either half would find, replace or delete the wrong record.
TEST(Vault, OtherUsersAndServicesAreNotTouched) {
  const VaultSlot slot = test_slot();
  const VaultSlot other{slot.service, "someone-else"};
  const VaultSlot other_service{"other.example.desktop.signin", "shared"};
  ASSERT_TRUE(vault_store(other, shared_record_to_json(kSecond)).ok());
  ASSERT_TRUE(vault_store(other_service, shared_record_to_json(kSecond)).ok());
  EXPECT_TRUE(std::holds_alternative<NoRecord>(read_shared_record(slot)));
  ASSERT_TRUE(vault_store(slot, shared_record_to_json(kFirst)).ok());
  EXPECT_TRUE(vault_delete(slot).ok());
  EXPECT_TRUE(std::holds_alternative<SharedRecord>(read_shared_record(other)));
  EXPECT_TRUE(std::holds_alternative<SharedRecord>(read_shared_record(other_service)));
}

// A locked collection asks for an unlock prompt. This bus has no prompter, so the keyring can
// only answer the prompt as dismissed: every operation fails as a store failure, at once (the
// unanswered prompt and its deadline run end to end, with a real prompter on a display).
TEST(Vault, LockedCollectionWhosePromptIsDismissedIsAStoreFailure) {
  const VaultSlot slot = test_slot();
  // Must come before the lock, since storing into a locked collection is one of the operations
  // expected to fail.
  ASSERT_TRUE(vault_store(slot, shared_record_to_json(kFirst)).ok());
  GError* error = nullptr;
  const auto service = ObjectRef<SecretService>::adopt(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
  ASSERT_TRUE(service) << (error != nullptr ? error->message : "");
  const auto collection = ObjectRef<SecretCollection>::adopt(
      secret_collection_for_alias_sync(service.get(), "default", SECRET_COLLECTION_NONE, nullptr, &error));
  ASSERT_TRUE(collection);
  // A one-element list on the stack, with no next or previous node. It borrows the collection and
  // must not be passed to a GLib free function.
  GList objects{collection.get(), nullptr, nullptr};
  // The call returns how many objects it locked. Zero would mean that the checks below ran against
  // an open collection.
  ASSERT_GT(secret_service_lock_sync(service.get(), &objects, nullptr, nullptr, &error), 0);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(std::holds_alternative<StoreFailure>(read_shared_record(slot)));
  EXPECT_FALSE(vault_store(slot, shared_record_to_json(kSecond)).ok());
  EXPECT_FALSE(vault_delete(slot).ok());
  // Bounds the three operations together. The steady clock keeps a change of the system time from
  // affecting the result.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace signin
