// The resolver answers exactly once, whoever calls it and from however many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/command_call.h"

namespace {

using shell::Json;
using shell::Resolver;

struct Answers {
  std::mutex mutex;
  std::vector<std::pair<bool, std::string>> list;
  Resolver::Deliver deliver() {
    return [this](bool ok, std::string text) {
      std::lock_guard lock(mutex);
      list.emplace_back(ok, std::move(text));
    };
  }
};

TEST(Resolver, ResolvesWithTheJsonText) {
  Answers a;
  Resolver r("cmd", a.deliver());
  r.resolve(Json{{"width", 800}, {"height", 600}});
  ASSERT_EQ(a.list.size(), 1u);
  EXPECT_TRUE(a.list[0].first);
  EXPECT_EQ(a.list[0].second, R"({"height":600,"width":800})");
  EXPECT_TRUE(r.answered());
}

TEST(Resolver, RejectsWithATextValue) {
  Answers a;
  Resolver r("cmd", a.deliver());
  r.reject("no download in progress");
  ASSERT_EQ(a.list.size(), 1u);
  EXPECT_FALSE(a.list[0].first);
  EXPECT_EQ(a.list[0].second, R"("no download in progress")");
}

TEST(Resolver, ASecondAnswerIsIgnored) {
  struct Case {
    const char* name;
    void (*first)(Resolver&);
    void (*second)(Resolver&);
    bool ok;
  };
  const Case cases[] = {
      {"resolve_then_reject", [](Resolver& r) { r.resolve(1); }, [](Resolver& r) { r.reject("late"); }, true},
      {"reject_then_resolve", [](Resolver& r) { r.reject("first"); }, [](Resolver& r) { r.resolve(2); }, false},
      {"resolve_twice", [](Resolver& r) { r.resolve(1); }, [](Resolver& r) { r.resolve(2); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answers a;
    {
      Resolver r("cmd", a.deliver());
      c.first(r);
      c.second(r);
    }  // and destroying it after an answer adds nothing
    ASSERT_EQ(a.list.size(), 1u);
    EXPECT_EQ(a.list[0].first, c.ok);
  }
}

TEST(Resolver, ManyThreadsAtOnceGiveOneAnswer) {
  for (int round = 0; round < 50; ++round) {
    Answers a;
    Resolver r("cmd", a.deliver());
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        if (i % 2) r.resolve(i);
        else r.reject("thread " + std::to_string(i));
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    ASSERT_EQ(a.list.size(), 1u) << "round " << round;
  }
}

TEST(Resolver, DestroyedUnansweredRejects) {
  Answers a;
  { Resolver r("vexlo_window_ctl", a.deliver()); }
  ASSERT_EQ(a.list.size(), 1u);
  EXPECT_FALSE(a.list[0].first);
  EXPECT_EQ(a.list[0].second, R"("command vexlo_window_ctl ended without an answer")");
}

TEST(Resolver, DestroyedOnAnotherThreadRejectsThere) {
  Answers a;
  auto r = std::make_unique<Resolver>("cmd", a.deliver());
  std::thread([moved = std::move(r)]() mutable { moved.reset(); }).join();
  ASSERT_EQ(a.list.size(), 1u);
  EXPECT_FALSE(a.list[0].first);
}

TEST(Resolver, MovingHandsTheCallOnWithoutAnswering) {
  Answers a;
  Resolver first("cmd", a.deliver());
  Resolver second(std::move(first));
  EXPECT_TRUE(a.list.empty());
  first.resolve(1);  // a moved-from resolver holds no call
  EXPECT_TRUE(a.list.empty());
  second.resolve(2);
  ASSERT_EQ(a.list.size(), 1u);
  EXPECT_EQ(a.list[0].second, "2");
}

TEST(Resolver, AssigningOverAnUnansweredCallRejectsIt) {
  Answers old_call, new_call;
  Resolver r("old", old_call.deliver());
  r = Resolver("new", new_call.deliver());
  ASSERT_EQ(old_call.list.size(), 1u);
  EXPECT_FALSE(old_call.list[0].first);
  EXPECT_TRUE(new_call.list.empty());
  r.resolve(true);
  ASSERT_EQ(new_call.list.size(), 1u);
}

TEST(Resolver, InvalidUtf8InAnAnswerStillReachesThePage) {
  Answers a;
  Resolver r("cmd", a.deliver());
  r.resolve(Json(std::string("a\xff" "b")));
  ASSERT_EQ(a.list.size(), 1u);
  EXPECT_TRUE(a.list[0].first);
  EXPECT_EQ(a.list[0].second, "\"a\xef\xbf\xbd" "b\"");
}

TEST(Resolver, ADeliveryThatThrowsDoesNotEscape) {
  Resolver r("cmd", [](bool, std::string) { throw std::runtime_error("loop gone"); });
  EXPECT_NO_THROW(r.resolve(1));
  EXPECT_TRUE(r.answered());
}

}  // namespace
