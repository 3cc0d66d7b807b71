// The GObject owner keeps the reference count right through adopt, retain, copy and move: one
// reference too few is a use after free, one too many a leak.
#include "base/glib_handles.h"

#include <gtest/gtest.h>

#include <utility>

namespace base {
namespace {

// Counts finalizations, so a test sees exactly when the last reference went.
struct Watched {
  GObject* object = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  int finalized = 0;
  Watched() {
    g_object_weak_ref(object, [](gpointer data, GObject*) { ++static_cast<Watched*>(data)->finalized; }, this);
  }
};

TEST(ObjectRef, AdoptTakesTheCallersReference) {
  Watched w;
  { const auto ref = ObjectRef<GObject>::adopt(w.object); }
  EXPECT_EQ(w.finalized, 1);
}

TEST(ObjectRef, RetainAddsAReferenceOfItsOwn) {
  Watched w;
  { const auto ref = ObjectRef<GObject>::retain(w.object); }
  EXPECT_EQ(w.finalized, 0);
  g_object_unref(w.object);
  EXPECT_EQ(w.finalized, 1);
}

TEST(ObjectRef, CopiesShareAndMovesHandOver) {
  Watched w;
  {
    auto first = ObjectRef<GObject>::adopt(w.object);
    {
      const ObjectRef<GObject> copy = first;
      ObjectRef<GObject> assigned;
      assigned = copy;
      EXPECT_EQ(assigned.get(), w.object);
    }
    EXPECT_EQ(w.finalized, 0);
    ObjectRef<GObject> moved(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    ObjectRef<GObject> target;
    target = std::move(moved);
    EXPECT_EQ(target.get(), w.object);
    ObjectRef<GObject>& alias = target;
    target = alias;
    EXPECT_EQ(w.finalized, 0);
  }
  EXPECT_EQ(w.finalized, 1);
}

TEST(ObjectRef, ResetDropsTheOldReference) {
  Watched old_one;
  Watched new_one;
  auto ref = ObjectRef<GObject>::adopt(old_one.object);
  ref.reset(new_one.object);
  EXPECT_EQ(old_one.finalized, 1);
  EXPECT_EQ(new_one.finalized, 0);
  ref.reset();
  EXPECT_EQ(new_one.finalized, 1);
}

TEST(GObjectList, UnrefsEveryElement) {
  Watched a;
  Watched b;
  { GObjectListPtr list(g_list_prepend(g_list_prepend(nullptr, a.object), b.object)); }
  EXPECT_EQ(a.finalized, 1);
  EXPECT_EQ(b.finalized, 1);
}

TEST(GErrorSlot, GivesTheMessageOrTheFallback) {
  GErrorSlot none;
  EXPECT_FALSE(none);
  EXPECT_STREQ(none.message_or("fallback"), "fallback");
  GErrorSlot set;
  g_set_error_literal(set.out(), g_quark_from_static_string("base-test"), 1, "the call failed");
  EXPECT_TRUE(set);
  EXPECT_STREQ(set.message_or("fallback"), "the call failed");
}

}  // namespace
}  // namespace base
