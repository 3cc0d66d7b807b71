#include "store/vault.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "store/signin_context.h"
#include "store/unlock_prompt.h"
#include "url/unicode_text.h"

namespace signin {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;


struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ItemListFree {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Collects a GError from one call and turns it into a failure text.
class ErrorSlot {
 public:
  GError** out() { return &raw_; }
  ~ErrorSlot() {
    if (raw_ != nullptr) g_error_free(raw_);
  }
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  StoreFailure failure(const char* fallback) const {
    return StoreFailure{raw_ != nullptr && raw_->message != nullptr ? raw_->message : fallback};
  }

 private:
  GError* raw_ = nullptr;
};

// The attributes that find the entry; the strings must outlive the table.
HashTablePtr search_attributes(const VaultSlot& slot) {
  HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(slot.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("username"), const_cast<char*>(slot.user.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>(kVaultTarget));
  return table;
}

// The common first step of every store operation: the Secret Service, with a session open when
// the operation sends or receives a secret (opening one costs a key exchange).
Result<GObjectPtr<SecretService>, StoreFailure> vault_entry(SecretServiceFlags flags) {
  ErrorSlot error;
  SecretService* service = secret_service_get_sync(flags, nullptr, error.out());
  if (service == nullptr) return error.failure("cannot reach the Secret Service");
  return GObjectPtr<SecretService>(service);
}

// Every matching item in any collection, unlocked where the service allows it. The unlock is
// the bounded one: an unanswered prompt must not hold a caller (or the device lock) for good.
Result<ItemListPtr, StoreFailure> find_items(SecretService* service, const VaultSlot& slot) {
  HashTablePtr attributes = search_attributes(slot);
  ErrorSlot error;
  GList* items = secret_service_search_sync(service, nullptr, attributes.get(), SECRET_SEARCH_ALL, nullptr, error.out());
  if (items == nullptr && *error.out() != nullptr) return error.failure("the Secret Service search failed");
  ItemListPtr found(items);
  std::vector<std::string> locked;
  for (GList* l = found.get(); l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (secret_item_get_locked(item)) locked.emplace_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
  }
  if (auto unlocked = unlock_with_prompt(locked); !unlocked) return unlocked.error();
  return found;
}

Result<GObjectPtr<SecretCollection>, StoreFailure> unlocked_default_collection(SecretService* service) {
  ErrorSlot error;
  SecretCollection* raw =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out());
  if (raw == nullptr) return error.failure("the Secret Service has no default collection");
  GObjectPtr<SecretCollection> collection(raw);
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
  ErrorSlot load_error;
  if (!secret_item_load_secret_sync(item, nullptr, load_error.out())) {
    return load_error.failure("the credential-store item's secret could not be read");
  }
  SecretValuePtr value(secret_item_get_secret(item));
  if (value == nullptr) return StoreFailure{"the credential-store item is locked"};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  const std::string_view text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  if (!is_valid_utf8(text)) return StoreFailure{"the stored secret is not UTF-8 text"};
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
    ErrorSlot error;
    if (!secret_item_set_secret_sync(static_cast<SecretItem*>(list->data), value.get(), nullptr, error.out())) {
      return error.failure("the credential-store item could not be written");
    }
    return {};
  }

  auto collection = unlocked_default_collection(svc);
  if (!collection) return collection.error();
  HashTablePtr attributes = search_attributes(slot);
  g_hash_table_insert(attributes.get(), const_cast<char*>("application"), const_cast<char*>(kVaultApplication));
  const std::string label = slot.user + "@" + slot.service + ":" + kVaultTarget;
  ErrorSlot error;
  SecretItem* created = secret_item_create_sync(collection.value().get(), nullptr, attributes.get(), label.c_str(),
                                                value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, error.out());
  if (created == nullptr) return error.failure("the credential-store item could not be created");
  g_object_unref(created);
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
  ErrorSlot error;
  if (!secret_item_delete_sync(static_cast<SecretItem*>(list->data), nullptr, error.out())) {
    return error.failure("the credential-store item could not be deleted");
  }
  return true;
}

}  // namespace signin
