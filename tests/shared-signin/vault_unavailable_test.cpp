// The credential store when there is no Secret Service to talk to: every operation is a store
// failure, never "no record". Run by session_bus.sh --no-secret-service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>

#include "store/vault.h"

namespace signin {
namespace {

const VaultSlot kSlot{"test.vexlo.desktop.signin", "shared"};
const std::string kText = R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":1})";

void expect_every_operation_fails() {
  const auto read = read_shared_record(kSlot);
  ASSERT_TRUE(std::holds_alternative<StoreFailure>(read));
  EXPECT_FALSE(std::get<StoreFailure>(read).text.empty());
  const auto stored = vault_store(kSlot, kText);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().text.find("abcdefghijklmnop"), std::string::npos);  // no secret in the text
  EXPECT_FALSE(vault_delete(kSlot).ok());
}

TEST(VaultUnavailable, BusWithoutASecretServiceProvider) { expect_every_operation_fails(); }

TEST(VaultUnavailable, NoSessionBusAtAll) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vexlo-test-bus", 1);
  expect_every_operation_fails();
}

}  // namespace
}  // namespace signin
