// The window layer under a Wayland compositor (weston, headless), where the compositor sizes a
// maximized or fullscreen window itself and places every window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>

#include "shell/application.h"
#include "shell/main_thread.h"
#include "window/channel_host.h"
#include "tests/shell/window/test_app.h"

namespace {

using namespace shell_test;
using shell::ApplicationHandle;
using shell::LogicalSize;
using shell::Window;
using shell::WindowOptions;

GtkWindow* native(const Window& w) { return shell::detail::native_window(w); }

GdkWindowState state(const Window& w) {
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(native(w)));
  return g ? gdk_window_get_state(g) : GdkWindowState(0);
}

bool in_state(const Window& w, GdkWindowState wanted) {
  return gtk_widget_get_mapped(GTK_WIDGET(native(w))) && (state(w) & wanted) == wanted;
}

bool plain_at(const Window& w, LogicalSize size) {
  const auto sized_by_compositor = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
  const LogicalSize now = inner_size(w);
  return !(state(w) & sized_by_compositor) && now.width == size.width && now.height == size.height;
}

std::string describe(const Window& w) {
  return *shell::run_on_main([&] {
    const LogicalSize now = inner_size(w);
    return std::to_string(now.width) + "x" + std::to_string(now.height) + " state " + std::to_string(state(w));
  });
}

// The program's main window: maximized from the start, 1280x800 when it is not, at least 480x360.
WindowOptions main_window(std::string label) {
  WindowOptions o;
  o.label = std::move(label);
  o.title = "wayland test window";
  o.inner_size = {1280, 800};
  o.min_inner_size = LogicalSize{480, 360};
  o.maximized = true;
  return o;
}

TEST(ShellWaylandWindow, ASizeAfterLeavingFullscreenAndMaximizedIsKept) {
  struct Row {
    const char* name;
    bool fullscreen_first;
    // Whether the three steps run in one go on the main thread, before any answer of the
    // compositor can come in between, as a command on the main thread would run them.
    bool back_to_back;
  };
  const Row rows[] = {
      {"fullscreen over maximized, one step at a time", true, false},
      {"fullscreen over maximized, back to back", true, true},
      {"maximized only, back to back", false, true},
  };
  const int code = run_app(Driver::Worker, [&rows](ApplicationHandle app) {
    int n = 0;
    for (const Row& row : rows) {
      auto window = app.create_window(main_window("main-" + std::to_string(n++)));
      ASSERT_TRUE(window) << window.error().text;
      const Window w = *window;
      // GDK reports maximized as soon as it is asked before the window is mapped; the size shows
      // the compositor's answer.
      ASSERT_TRUE(eventually([&] { return in_state(w, GDK_WINDOW_STATE_MAXIMIZED) && inner_size(w).width > 1280; }))
          << row.name;
      if (row.fullscreen_first) {
        ASSERT_TRUE(w.set_fullscreen(true));
        ASSERT_TRUE(eventually([&] { return in_state(w, GDK_WINDOW_STATE_FULLSCREEN) && inner_size(w).height == 1080; }))
            << row.name;
      }
      const auto steps = [w] {
        (void)w.set_fullscreen(false);
        (void)w.unmaximize();
        return w.set_size({640, 480});
      };
      const auto sized = row.back_to_back ? *shell::run_on_main(steps) : steps();
      ASSERT_TRUE(sized) << row.name << ": " << sized.error().text;
      EXPECT_TRUE(eventually([&] { return plain_at(w, {640, 480}); })) << row.name << ": " << describe(w);
    }
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ShellWaylandWindow, TheTitleBarTakesNothingFromThePage) {
  const int code = run_app(Driver::Worker, [](ApplicationHandle app) {
    WindowOptions o = main_window("frames");
    o.maximized = false;
    o.inner_size = {900, 700};
    auto window = app.create_window(o);
    ASSERT_TRUE(window) << window.error().text;
    const Window w = *window;
    ASSERT_TRUE(eventually([&] { return plain_at(w, {900, 700}); })) << describe(w);
    const auto surface_size = [&] {
      GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(native(w)));
      return std::pair(gdk_window_get_width(g), gdk_window_get_height(g));
    };
    for (const bool on : {false, true, false}) {
      const auto before = *shell::run_on_main(surface_size);
      ASSERT_TRUE(w.set_decorations(on));
      // The surface changes with the title bar and its shadow; the page must not.
      ASSERT_TRUE(eventually([&] { return surface_size() != before; })) << "decorations " << on << ": " << describe(w);
      EXPECT_TRUE(eventually([&] { return plain_at(w, {900, 700}); })) << "decorations " << on << ": " << describe(w);
    }
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ShellWaylandWindow, CentringIsLeftToTheCompositor) {
  const int code = run_app(Driver::Worker, [](ApplicationHandle app) {
    WindowOptions o = main_window("placed");
    o.maximized = false;
    auto window = app.create_window(o);
    ASSERT_TRUE(window) << window.error().text;
    auto centred = window->center();
    ASSERT_FALSE(centred) << "a Wayland window cannot place itself";
    EXPECT_EQ(centred.error().text, "window `placed` cannot be centred: the compositor places it");
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
