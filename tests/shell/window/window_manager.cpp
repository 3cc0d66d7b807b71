#include "tests/shell/window/window_manager.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace shell_test {
namespace {

struct Target {
  Display* display = nullptr;
  Window window = 0;
  Atom extents = 0;
};

Target target(GtkWindow* window) {
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(window));
  if (!g || !GDK_IS_X11_WINDOW(g)) return {};
  GdkDisplay* display = gdk_window_get_display(g);
  return {GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(g),
          gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS")};
}

}  // namespace

void ask_window_manager(GtkWindow* window) {
  const Target t = target(window);
  if (!t.display) return;
  XDeleteProperty(t.display, t.window, t.extents);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = t.window;
  request.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(gdk_x11_lookup_xdisplay(t.display), "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(t.display, DefaultRootWindow(t.display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
  XFlush(t.display);
}

bool window_manager_answered(GtkWindow* window) {
  const Target t = target(window);
  if (!t.display) return false;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool got = XGetWindowProperty(t.display, t.window, t.extents, 0, 4, False, AnyPropertyType, &type, &format,
                                      &items, &after, &data) == Success;
  if (data) XFree(data);
  return got && type != 0 && items == 4;
}

}  // namespace shell_test
