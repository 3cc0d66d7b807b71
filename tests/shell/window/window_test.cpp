// The window layer in a real GTK window with a real web view, under the test's own display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/application.h"
#include "shell/main_thread.h"
#include "window/channel_host.h"
#include "tests/shell/window/test_app.h"
#include "tests/shell/window/window_manager.h"

namespace {

using namespace shell_test;
using shell::ApplicationHandle;
using shell::LogicalSize;
using shell::Window;
using shell::WindowOptions;

WindowOptions options(std::string label) {
  WindowOptions o;
  o.label = std::move(label);
  o.title = "test window";
  o.inner_size = {800, 600};
  return o;
}

bool same_size(const LogicalSize& a, const LogicalSize& b) { return a.width == b.width && a.height == b.height; }

std::string describe(const LogicalSize& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

GtkWindow* native(const Window& w) { return shell::detail::native_window(w); }

bool maximized(const Window& w) {
  GtkWindow* window = native(w);
  return window && gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_window_is_maximized(window);
}

// Main thread. Whether the window manager has put a frame around the window.
bool framed(const Window& w) {
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(native(w)));
  if (!g) return false;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(g, &frame);
  return frame.width > gdk_window_get_width(g) || frame.height > gdk_window_get_height(g);
}

// The main window of the program: 1280x800 inner, at least 480x360, maximized from the start.
WindowOptions main_window_options() {
  WindowOptions o = options("main");
  o.inner_size = {1280, 800};
  o.min_inner_size = LogicalSize{480, 360};
  o.maximized = true;
  return o;
}

TEST(ShellWindow, MaximizedWindowReturnsToItsInnerSizeAndHoldsItsMinimum) {
  const int code = run_app(Driver::Worker, [](ApplicationHandle app) {
    auto window = app.create_window(main_window_options());
    ASSERT_TRUE(window) << window.error().text;
    EXPECT_TRUE(eventually([&] { return maximized(*window); })) << "the window never reported maximized";
    EXPECT_TRUE(eventually([&] { return inner_size(*window).width > 1280; })) << "maximized but not enlarged";

    ASSERT_TRUE(window->unmaximize());
    EXPECT_TRUE(eventually([&] { return !maximized(*window) && same_size(inner_size(*window), {1280, 800}); }))
        << "after unmaximize the inner size is " << describe(*shell::run_on_main([&] { return inner_size(*window); }));

    struct Row {
      const char* name;
      LogicalSize requested;
      LogicalSize expected;
    };
    const Row rows[] = {
        {"both sides below the minimum are held at it", {100, 100}, {480, 360}},
        {"one side below the minimum is held at it", {300, 700}, {480, 700}},
        {"a size above the minimum is taken as it is", {1000, 700}, {1000, 700}},
        {"fractions round to whole pixels", {900.4, 650.6}, {900, 651}},
    };
    for (const Row& row : rows) {
      ASSERT_TRUE(window->set_size(row.requested)) << row.name;
      EXPECT_TRUE(eventually([&] { return same_size(inner_size(*window), row.expected); }))
          << row.name << ": inner size is " << describe(*shell::run_on_main([&] { return inner_size(*window); }));
    }
    EXPECT_FALSE(window->set_size({0, 100})) << "a zero width is no size";
    EXPECT_FALSE(window->set_size({NAN, 100})) << "NaN is no size";
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

class ShellWindowDriven : public ::testing::TestWithParam<Driver> {};

TEST_P(ShellWindowDriven, LabelIsUnique) {
  const int code = run_app(GetParam(), [](ApplicationHandle app) {
    auto first = app.create_window(options("twin"));
    ASSERT_TRUE(first) << first.error().text;
    auto second = app.create_window(options("twin"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text, "a window with label `twin` already exists");
    auto found = app.find_window("twin");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->label(), "twin");
    EXPECT_FALSE(app.find_window("nobody").has_value());
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST_P(ShellWindowDriven, ClearingBrowsingDataFinishesBeforeTheNextStep) {
  const Driver driver = GetParam();
  const int code = run_app(Driver::Worker, [driver](ApplicationHandle app) {
    WindowOptions o = options("data");
    o.page = shell::AppPage{"index.html"};
    auto window = app.create_window(o);
    ASSERT_TRUE(window) << window.error().text;
    const std::string url = "app://localhost/index.html";
    ASSERT_TRUE(loaded(*window, url));
    auto stored = evaluate(*window, "localStorage.setItem('k', 'v'); localStorage.getItem('k')");
    ASSERT_TRUE(stored) << stored.error().text;
    ASSERT_EQ(*stored, "\"v\"");

    // The clear and the navigation that follows it run back to back, as a command does them.
    auto clear_then_navigate = [&] {
      auto cleared = window->clear_all_browsing_data();
      if (!cleared) return cleared;
      return window->navigate(url + "?after");
    };
    shell::Result<void> done = driver == Driver::MainThread ? *shell::run_on_main(clear_then_navigate)
                                                             : clear_then_navigate();
    ASSERT_TRUE(done) << done.error().text;
    ASSERT_TRUE(loaded(*window, url + "?after"));
    auto after = evaluate(*window, "localStorage.getItem('k')");
    ASSERT_TRUE(after) << after.error().text;
    EXPECT_EQ(*after, "null");
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ShellWindowDriven, ::testing::Values(Driver::MainThread, Driver::Worker),
                         [](const auto& row) { return std::string(driver_name(row.param)); });

TEST(ShellWindow, OperationsOnAClosedWindowAnswerThatItIsGone) {
  const int code = run_app(Driver::Worker, [](ApplicationHandle app) {
    auto keeper = app.create_window(options("keeper"));
    ASSERT_TRUE(keeper) << keeper.error().text;
    auto window = app.create_window(options("short-lived"));
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(window->close());
    EXPECT_FALSE(app.find_window("short-lived").has_value());

    bool ran = false;
    struct Row {
      const char* name;
      std::function<shell::Result<void>()> op;
    };
    const Window w = *window;
    const Row rows[] = {
        {"show", [&] { return w.show(); }},
        {"hide", [&] { return w.hide(); }},
        {"set_focus", [&] { return w.set_focus(); }},
        {"close", [&] { return w.close(); }},
        {"set_size", [&] { return w.set_size({640, 480}); }},
        {"unmaximize", [&] { return w.unmaximize(); }},
        {"maximize", [&] { return w.maximize(); }},
        {"set_fullscreen", [&] { return w.set_fullscreen(true); }},
        {"set_decorations", [&] { return w.set_decorations(false); }},
        {"center", [&] { return w.center(); }},
        {"navigate", [&] { return w.navigate("app://localhost/index.html"); }},
        {"clear_all_browsing_data", [&] { return w.clear_all_browsing_data(); }},
        {"with_native_view", [&] { return w.with_native_view([&](WebKitWebView*) { ran = true; }); }},
        {"url", [&]() -> shell::Result<void> {
           auto url = w.url();
           if (url) return {};
           return url.error();
         }},
    };
    for (const Row& row : rows) {
      auto answer = row.op();
      ASSERT_FALSE(answer) << row.name << " succeeded on a closed window";
      EXPECT_EQ(answer.error().text, "window `short-lived` is gone") << row.name;
    }
    EXPECT_FALSE(ran) << "with_native_view ran its function without a web view";
    EXPECT_TRUE(*shell::run_on_main([&] { return shell::detail::native_window(w) == nullptr; }));
    EXPECT_TRUE(keeper->show()) << "the other window is unaffected";
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ShellWindow, OperationsReachTheNativeWindow) {
  const int code = run_app(Driver::Worker, [](ApplicationHandle app) {
    auto window = app.create_window(options("ops"));
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(eventually([&] { return gtk_widget_get_mapped(GTK_WIDGET(native(*window))); }));
    // WebKit can lose a navigation begun while the first page is still loading.
    ASSERT_TRUE(loaded(*window, "app://localhost/index.html"));
    const Window w = *window;
    struct Row {
      const char* name;
      std::function<shell::Result<void>()> op;
      std::function<bool()> holds;  // main thread
    };
    const Row rows[] = {
        // Hidden counts once the window manager has handled the withdrawal in full: a window
        // shown again before that can be left mapped but unmanaged.
        {"hide",
         [&] {
           auto hidden = w.hide();
           (void)shell::run_on_main([&] { ask_window_manager(native(w)); });
           return hidden;
         },
         [&] { return !gtk_widget_get_visible(GTK_WIDGET(native(w))) && window_manager_answered(native(w)); }},
        {"show", [&] { return w.show(); }, [&] { return gtk_widget_get_mapped(GTK_WIDGET(native(w))) && framed(w); }},
        // Decorations count once the window manager has drawn (or dropped) its frame.
        {"set_decorations off", [&] { return w.set_decorations(false); },
         [&] { return !gtk_window_get_decorated(native(w)) && !framed(w); }},
        {"set_decorations on", [&] { return w.set_decorations(true); },
         [&] { return gtk_window_get_decorated(native(w)) && framed(w); }},
        {"set_fullscreen on", [&] { return w.set_fullscreen(true); },
         [&] {
           GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(native(w)));
           return g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN);
         }},
        {"set_fullscreen off", [&] { return w.set_fullscreen(false); },
         [&] {
           GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(native(w)));
           return g && !(gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN);
         }},
        {"maximize", [&] { return w.maximize(); }, [&] { return maximized(w); }},
        {"unmaximize", [&] { return w.unmaximize(); }, [&] { return !maximized(w) && same_size(inner_size(w), {800, 600}); }},
        {"center", [&] { return w.center(); },
         [&] {
           GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(native(w)));
           GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(g), g);
           GdkRectangle area{}, frame{};
           gdk_monitor_get_workarea(m, &area);
           gdk_window_get_frame_extents(g, &frame);
           const int dx = (frame.x - area.x) - (area.x + area.width - (frame.x + frame.width));
           const int dy = (frame.y - area.y) - (area.y + area.height - (frame.y + frame.height));
           return std::abs(dx) <= 2 && std::abs(dy) <= 2;
         }},
        {"navigate", [&] { return w.navigate("app://localhost/frame.html"); },
         [&] {
           WebKitWebView* view = shell::detail::native_webview(w);
           const char* uri = webkit_web_view_get_uri(view);
           return uri && std::string(uri) == "app://localhost/frame.html" && !webkit_web_view_is_loading(view);
         }},
    };
    for (const Row& row : rows) {
      auto answer = row.op();
      ASSERT_TRUE(answer) << row.name << ": " << answer.error().text;
      EXPECT_TRUE(eventually(row.holds)) << row.name << " did not reach the window";
    }
    auto url = w.url();
    ASSERT_TRUE(url) << url.error().text;
    EXPECT_EQ(*url, "app://localhost/frame.html");

    bool on_main = false;
    WebKitWebView* seen = nullptr;
    ASSERT_TRUE(w.with_native_view([&](WebKitWebView* view) {
      on_main = shell::is_main_thread();
      seen = view;
    }));
    EXPECT_TRUE(on_main);
    EXPECT_EQ(seen, *shell::run_on_main([&] { return shell::detail::native_webview(w); }));
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ShellWindow, WindowEventsReachTheCallbackOnTheMainThread) {
  struct Seen {
    std::mutex mutex;
    std::vector<shell::WindowEventKind> kinds;
    bool off_main = false;
    bool has(shell::WindowEventKind kind) {
      std::lock_guard lock(mutex);
      return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    }
    std::vector<shell::WindowEventKind> all() {
      std::lock_guard lock(mutex);
      return kinds;
    }
    void clear() {
      std::lock_guard lock(mutex);
      kinds.clear();
    }
  };
  auto seen = std::make_shared<Seen>();
  const int code = run_app(Driver::Worker, [seen](ApplicationHandle app) {
    using K = shell::WindowEventKind;
    WindowOptions o = options("events");
    o.visible = false;
    auto window = app.create_window(o);
    ASSERT_TRUE(window) << window.error().text;
    window->watch_events([seen](const shell::WindowEvent& event) {
      std::lock_guard lock(seen->mutex);
      seen->kinds.push_back(event.kind);
      if (!shell::is_main_thread()) seen->off_main = true;
    });
    ASSERT_TRUE(window->set_focus());
    EXPECT_TRUE(eventually([&] { return seen->has(K::Focused); })) << "no Focused";
    EXPECT_TRUE(eventually([&] { return seen->has(K::Resized); })) << "no Resized on the first configure";

    seen->clear();
    ASSERT_TRUE(window->set_size({640, 480}));
    EXPECT_TRUE(eventually([&] { return seen->has(K::Resized); })) << "no Resized";
    ASSERT_TRUE(window->center());
    EXPECT_TRUE(eventually([&] { return seen->has(K::Moved); })) << "no Moved";

    // Another window takes the focus.
    auto other = app.create_window(options("other"));
    ASSERT_TRUE(other) << other.error().text;
    ASSERT_TRUE(other->set_focus());
    EXPECT_TRUE(eventually([&] { return seen->has(K::Unfocused); })) << "no Unfocused";

    // The window manager's close request goes through delete-event.
    seen->clear();
    ASSERT_TRUE(window->with_native_view([&](WebKitWebView*) { gtk_window_close(native(*window)); }));
    EXPECT_TRUE(eventually([&] { return seen->has(K::Destroyed); })) << "no Destroyed";
    const auto kinds = seen->all();
    const auto close = std::find(kinds.begin(), kinds.end(), K::Closing);
    const auto destroyed = std::find(kinds.begin(), kinds.end(), K::Destroyed);
    EXPECT_TRUE(close != kinds.end() && close < destroyed) << "Closing must come before Destroyed";
    EXPECT_FALSE(app.find_window("events").has_value());
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(seen->off_main) << "a window event ran off the main thread";
}

TEST(ShellWindow, InitScriptsRunInTheTopFrameOnlyAndTheGlobalApiInEveryFrame) {
  const int code = run_app(Driver::Worker, [](ApplicationHandle app) {
    WindowOptions o = options("frames");
    o.init_scripts = {"window.__shellTop = (window.__shellTop || 0) + 1;"};
    auto window = app.create_window(o);
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(window->with_native_view([](WebKitWebView* view) {
      webkit_web_view_load_html(view, "<!doctype html><iframe src='frame.html'></iframe>", "app://localhost/");
    }));
    ASSERT_TRUE(eventually([&] {
      WebKitWebView* view = shell::detail::native_webview(*window);
      return !webkit_web_view_is_loading(view);
    }));
    const bool frame_ready = [&] {
      // Up to 30 s: on a loaded machine the frame's own load can take several seconds.
      for (int i = 0; i < 1200; ++i) {
        // Not just any complete document: the frame's initial about:blank is complete at once.
        auto state = evaluate(*window, "(() => { const f = document.querySelector('iframe'); const d = f && f.contentDocument;"
                                       " return d && d.URL === 'app://localhost/frame.html' ? d.readyState : null; })()");
        if (state && *state == "\"complete\"") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      return false;
    }();
    ASSERT_TRUE(frame_ready);
    auto marks = evaluate(*window,
                          "[window.__shellTop ?? null, window.__shellAll ?? null,"
                          " frames[0].__shellTop ?? null, frames[0].__shellAll ?? null]");
    ASSERT_TRUE(marks) << marks.error().text;
    EXPECT_EQ(*marks, "[1,1,null,1]") << "[top init, top global, frame init, frame global]";
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ShellWindow, AppPagesAreServedFromTheAssetTable) {
  const int code = run_app(Driver::Worker, [](ApplicationHandle app) {
    WindowOptions o = options("assets");
    o.page = shell::AppPage{"index.html"};
    auto window = app.create_window(o);
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(loaded(*window, "app://localhost/index.html"));
    auto title = evaluate(*window, "document.title + '|' + document.body.textContent + '|' + window.isSecureContext");
    ASSERT_TRUE(title) << title.error().text;
    EXPECT_EQ(*title, "\"shell test page|served|true\"");
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ShellWindow, DefaultIconComesFromTheContext) {
  static const std::uint8_t pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 6};
  shell::ApplicationContext context = test_context();
  context.default_window_icon = shell::Icon{pixels, 2, 2};
  const int code = run_app(
      Driver::MainThread,
      [](ApplicationHandle app) {
        GList* icons = gtk_window_get_default_icon_list();
        ASSERT_EQ(g_list_length(icons), 1u);
        auto* pixbuf = static_cast<GdkPixbuf*>(icons->data);
        EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 2);
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
        const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        EXPECT_EQ(data[stride + 4], 9) << "last pixel, red";
        EXPECT_EQ(data[stride + 7], 6) << "last pixel, alpha";
        g_list_free(icons);
        (void)app.request_exit(0);
      },
      context);
  EXPECT_EQ(code, 0);
}

TEST(ShellApp, AnIconOfTheWrongSizeFailsTheBuild) {
  static const std::uint8_t pixels[7] = {};
  shell::ApplicationContext context = test_context();
  context.default_window_icon = shell::Icon{pixels, 2, 2};
  auto built = shell::ApplicationBuilder().build(std::move(context));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text, "the default window icon is not 2 by 2 RGBA pixels");
}

struct CloseRow {
  const char* name;
  bool through_window_manager;
};

void PrintTo(const CloseRow& row, std::ostream* out) { *out << row.name; }

class ShellAppLastWindow : public ::testing::TestWithParam<CloseRow> {};

TEST_P(ShellAppLastWindow, ClosingTheLastWindowEndsRunWithSuccess) {
  const bool wm = GetParam().through_window_manager;
  const int code = run_app(Driver::Worker, [wm](ApplicationHandle app) {
    auto window = app.create_window(options("only"));
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(eventually([&] { return gtk_widget_get_mapped(GTK_WIDGET(native(*window))); }));
    if (wm) {
      ASSERT_TRUE(window->with_native_view([&](WebKitWebView*) { gtk_window_close(native(*window)); }));
    } else {
      ASSERT_TRUE(window->close());
    }
  });
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ShellAppLastWindow,
                         ::testing::Values(CloseRow{"Close", false}, CloseRow{"WindowManagerClose", true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ShellApp, RequestExitFromAWorkerEndsRunWithItsCode) {
  std::optional<ApplicationHandle> kept;
  std::optional<Window> kept_window;
  const int code = run_app(Driver::Worker, [&](ApplicationHandle app) {
    kept = app;
    auto window = app.create_window(options("stays-open"));
    ASSERT_TRUE(window) << window.error().text;
    kept_window = *window;
    ASSERT_TRUE(app.request_exit(3));
  });
  EXPECT_EQ(code, 3);
  ASSERT_TRUE(kept.has_value());
  ASSERT_TRUE(kept_window.has_value());
  // run_app released the windows (release_windows) once the loop had ended.
  EXPECT_FALSE(kept->find_window("stays-open").has_value()) << "cleanup left a window";
  // The loop is gone now: nothing can be asked of it from another thread.
  std::thread([&] {
    auto again = kept->request_exit(4);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "the event loop is gone");
    auto shown = kept_window->show();
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().text, "the event loop is gone");
  }).join();
}

TEST(ShellApp, ManagedStateIsSharedThroughEveryHandle) {
  const int code = run_app(Driver::Worker, [](ApplicationHandle app) {
    EXPECT_TRUE(app.set_state(std::make_shared<std::string>("first")));
    auto window = app.create_window(options("state"));
    ASSERT_TRUE(window) << window.error().text;
    ApplicationHandle through_window = window->application();
    EXPECT_FALSE(through_window.set_state(std::make_shared<std::string>("second")));
    ASSERT_TRUE(through_window.get_state<std::string>());
    EXPECT_EQ(*through_window.get_state<std::string>(), "first");
    EXPECT_EQ(&through_window.context(), &app.context());
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
