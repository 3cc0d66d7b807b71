/*
 * Unlocks Secret Service objects over a private bus connection and, if the service asks for a
 * prompt, runs it and waits for the answer. The calls block, while the prompt's answer and the
 * deadline arrive as callbacks on a private main context that run_prompt iterates. Both callbacks
 * write to one PromptWait on the stack, which needs no lock because they run on the waiting
 * thread. The context must be in place before the signal subscription is made, since GDBus
 * delivers signals to the context that was the thread's default at that moment.
 */
#include "store/unlock_prompt.h"

#include <gio/gio.h>

#include <memory>

#include "base/glib_handles.h"

namespace signin {
namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";

using VariantPtr = std::unique_ptr<GVariant, base::FreeWith<g_variant_unref>>;

StoreFailure failure(const base::GErrorSlot& error, const char* fallback) {
  return StoreFailure{error.message_or(fallback)};
}

// The thread-default main context for the life of one unlock, so that the prompt's signal is
// delivered here and nowhere near the program's main loop.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;
  // Dispatches what is still queued before the context goes. Push and pop must happen on the same
  // thread, in nested order.
  ~PrivateContext() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

struct PromptWait {
  bool completed = false;
  // Starts as true so that a wait that ends without an answer can't be read as consent.
  bool dismissed = true;
  bool timed_out = false;
};

void on_completed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                  gpointer user_data) {
  auto* wait = static_cast<PromptWait*>(user_data);
  // A signal of another shape is ignored, and the wait goes on until the deadline.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
  gboolean dismissed = TRUE;
  GVariant* result = nullptr;
  g_variant_get(parameters, "(bv)", &dismissed, &result);
  // g_variant_get hands over a reference to the result. Only the dismissed flag decides the
  // outcome, so the result is released unread.
  if (result != nullptr) g_variant_unref(result);
  wait->dismissed = dismissed != FALSE;
  wait->completed = true;
}

gboolean on_deadline(gpointer user_data) {
  static_cast<PromptWait*>(user_data)->timed_out = true;
  return G_SOURCE_REMOVE;
}

// Runs the prompt at `prompt_path` and waits for its answer until the deadline.
PromptWait run_prompt(GDBusConnection* bus, GMainContext* context, const char* prompt_path,
                      std::chrono::milliseconds deadline) {
  PromptWait wait;
  // Subscribing before the Prompt call means that an answer which comes at once is not missed.
  const guint subscription =
      g_dbus_connection_signal_subscribe(bus, nullptr, kPromptInterface, "Completed", prompt_path, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_completed, &wait, nullptr);
  base::GErrorSlot error;
  VariantPtr started(g_dbus_connection_call_sync(bus, kSecretsName, prompt_path, kPromptInterface, "Prompt",
                                                 g_variant_new("(s)", ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                                 nullptr, error.out()));
  if (started) {
    // The clock starts only after Prompt has been answered; the default of 30 s becomes 30000 ms.
    // Attached to the same context, the timer also wakes the blocking iteration below when no
    // signal comes.
    GSource* timer = g_timeout_source_new(static_cast<guint>(deadline.count()));
    g_source_set_callback(timer, on_deadline, &wait, nullptr);
    g_source_attach(timer, context);
    while (!wait.completed && !wait.timed_out) g_main_context_iteration(context, TRUE);
    // Destroying the source is harmless when it has already fired and removed itself; the unref
    // drops the reference held here.
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  // The callback holds the address of the local wait, so the subscription must end before this
  // function returns, also when Prompt failed.
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  return wait;
}

}  // namespace

Result<void, StoreFailure> unlock_with_prompt(const std::vector<std::string>& object_paths,
                                              std::chrono::milliseconds deadline) {
  if (object_paths.empty()) return {};
  // Declared first and so destroyed last, after the connection and the replies, on the early
  // returns too.
  PrivateContext context;
  base::GErrorSlot error;
  // A connection made from the address is not the shared one of g_bus_get_sync, so closing it
  // below leaves the program's other bus users alone.
  base::GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!address) return failure(error, "no session bus");
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  auto bus = base::ObjectRef<GDBusConnection>::adopt(
      g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, error.out()));
  if (!bus) return failure(error, "cannot connect to the session bus");

  GVariantBuilder paths;
  g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
  for (const std::string& path : object_paths) {
    // GVariant can't build an "o" value from a malformed path, so such entries are left out.
    if (!g_variant_is_object_path(path.c_str())) continue;
    g_variant_builder_add(&paths, "o", path.c_str());
  }
  VariantPtr reply(g_dbus_connection_call_sync(bus.get(), kSecretsName, kServicePath, kServiceInterface, "Unlock",
                                               g_variant_new("(ao)", &paths), G_VARIANT_TYPE("(aoo)"),
                                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
  if (!reply) return failure(error, "the Secret Service refused to unlock");
  GVariant* unlocked = nullptr;
  const gchar* prompt_path = nullptr;
  // unlocked is a new reference to release, but prompt_path points into reply, which has to stay
  // alive until run_prompt is done.
  g_variant_get(reply.get(), "(@ao&o)", &unlocked, &prompt_path);
  const gsize unlocked_now = g_variant_n_children(unlocked);
  g_variant_unref(unlocked);
  // "/" means that there is no prompt to run, so the count of objects unlocked at once decides.
  if (g_strcmp0(prompt_path, "/") == 0) {
    if (unlocked_now == 0) return StoreFailure{"the Secret Service left the objects locked"};
    return {};
  }

  const PromptWait wait = run_prompt(bus.get(), context.get(), prompt_path, deadline);
  // No Dismiss for an unanswered prompt (see the header): the wait just ends with this connection.
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  // A timeout leaves completed false as well, so it is tested first to keep its own message. A
  // failed Prompt call ends in the next line, as a dismissal.
  if (wait.timed_out) return StoreFailure{"the unlock prompt was not answered in time"};
  if (!wait.completed || wait.dismissed) return StoreFailure{"the unlock prompt was dismissed"};
  return {};
}

}  // namespace signin
