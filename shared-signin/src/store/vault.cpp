#include "store/vault.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "base/utf8.h"
#include "build_settings.h"
#include "store/signin_context.h"
#include "store/unlock_prompt.h"

namespace signin {
namespace {

using base::GErrorSlot;
using base::GHashTablePtr;
using base::GObjectListPtr;
using base::ObjectRef;

using SecretValuePtr = std::unique_ptr<SecretValue, base::FreeWith<secret_value_unref>>;

StoreFailure failure(const GErrorSlot& error, const char* fallback) { return StoreFailure{error.message_or(fallback)}; }

// The attributes that find the entry; the strings must outlive the table.
GHashTablePtr search_attributes(const VaultSlot& slot) {
  GHashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(slot.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("username"), const_cast<char*>(slot.user.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>(kVaultTarget));
  return table;
}

// The common first step of every store operation: the Secret Service, with a session open when
// the operation sends or receives a secret (opening one costs a key exchange).
Result<ObjectRef<SecretService>, StoreFailure> vault_entry(SecretServiceFlags flags) {
  GErrorSlot error;
  auto service = ObjectRef<SecretService>::adopt(secret_service_get_sync(flags, nullptr, error.out()));
  if (!service) return failure(error, "cannot reach the Secret Service");
  return service;
}

// Every matching item in any collection, unlocked where the service allows it. The unlock is
// the bounded one: an unanswered prompt must not hold a caller (or the device lock) for good.
Result<GObjectListPtr, StoreFailure> find_items(SecretService* service, const VaultSlot& slot) {
  GHashTablePtr attributes = search_attributes(slot);
  GErrorSlot error;
  GList* items = secret_service_search_sync(service, nullptr, attributes.get(), SECRET_SEARCH_ALL, nullptr, error.out());
  if (items == nullptr && error) return failure(error, "the Secret Service search failed");
  GObjectListPtr found(items);
  std::vector<std::string> locked;
  for (GList* l = found.get(); l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) locked.emplace_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
  }
  if (auto unlocked = unlock_with_prompt(locked); !unlocked) return unlocked.error();
  return found;
}

Result<ObjectRef<SecretCollection>, StoreFailure> unlocked_default_collection(SecretService* service) {
  GErrorSlot error;
  auto collection = ObjectRef<SecretCollection>::adopt(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  if (!collection) return failure(error, "the Secret Service has no default collection");
  if (secret_collection_get_locked(collection.get())) {
    auto unlocked = unlock_with_prompt({g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()))});
    if (!unlocked) return unlocked.error();
  }
  return collection;
}

}  // namespace

VaultSlot vault_slot() { return VaultSlot{std::string(build_settings::kCredentialService), kVaultUser}; }

ReadRecordResult read_shared_record(const VaultSlot& slot) {
  // No session up front: most starts find no record, and the search alone answers that. Loading
  // the one item's secret opens the session then.
  auto service = vault_entry(SECRET_SERVICE_NONE);
  if (!service) return service.error();
  auto items = find_items(service.value().get(), slot);
  if (!items) return items.error();
  GList* list = items.value().get();
  if (list == nullptr) return NoRecord{};
  if (list->next != nullptr) return StoreFailure{"more than one credential-store item matches the entry"};
  auto* item = static_cast<SecretItem*>(list->data);
  GErrorSlot load_error;
  if (!secret_item_load_secret_sync(item, nullptr, load_error.out())) {
    return failure(load_error, "the credential-store item's secret could not be read");
  }
  SecretValuePtr value(secret_item_get_secret(item));
  if (value == nullptr) return StoreFailure{"the credential-store item is locked"};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  const std::string_view text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  if (!base::is_valid_utf8(text)) return StoreFailure{"the stored secret is not UTF-8 text"};
  if (auto record = read_stored_record(text)) return *std::move(record);
  return NoRecord{};
}

ReadRecordResult read_shared_record(const SigninContext& context) { return read_shared_record(context.slot); }

Result<void, StoreFailure> vault_store(const VaultSlot& slot, std::string_view text) {
  auto service = vault_entry(SECRET_SERVICE_OPEN_SESSION);
  if (!service) return service.error();
  SecretService* svc = service.value().get();
  auto items = find_items(svc, slot);
  if (!items) return items.error();
  GList* list = items.value().get();
  if (list != nullptr && list->next != nullptr) return StoreFailure{"more than one credential-store item matches the entry"};

  SecretValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
  if (list != nullptr) {
    GErrorSlot error;
    if (!secret_item_set_secret_sync(static_cast<SecretItem*>(list->data), value.get(), nullptr, error.out())) {
      return failure(error, "the credential-store item could not be written");
    }
    return {};
  }

  auto collection = unlocked_default_collection(svc);
  if (!collection) return collection.error();
  GHashTablePtr attributes = search_attributes(slot);
  g_hash_table_insert(attributes.get(), const_cast<char*>("application"), const_cast<char*>(kVaultApplication));
  const std::string label = slot.user + "@" + slot.service + ":" + kVaultTarget;
  GErrorSlot error;
  const auto created = ObjectRef<SecretItem>::adopt(secret_item_create_sync(collection.value().get(), nullptr,
      attributes.get(), label.c_str(), value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, error.out()));
  if (!created) return failure(error, "the credential-store item could not be created");
  return {};
}

Result<bool, StoreFailure> vault_delete(const VaultSlot& slot) {
  auto service = vault_entry(SECRET_SERVICE_NONE);
  if (!service) return service.error();
  auto items = find_items(service.value().get(), slot);
  if (!items) return items.error();
  GList* list = items.value().get();
  if (list == nullptr) return false;
  if (list->next != nullptr) return StoreFailure{"more than one credential-store item matches the entry"};
  GErrorSlot error;
  if (!secret_item_delete_sync(static_cast<SecretItem*>(list->data), nullptr, error.out())) {
    return failure(error, "the credential-store item could not be deleted");
  }
  return true;
}

}  // namespace signin
