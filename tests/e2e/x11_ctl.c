/* Window-manager requests that xdotool cannot make: the EWMH client messages a desktop's own
 * buttons and keys send. Used by the e2e harness.
 *
 *   x11_ctl wmstate WINDOW add|remove|toggle ATOM [ATOM]   _NET_WM_STATE
 *   x11_ctl activate WINDOW                                _NET_ACTIVE_WINDOW
 *   x11_ctl close WINDOW                                   _NET_CLOSE_WINDOW
 *
 * WINDOW is a decimal or 0x-hex id. Exit status 0 when the request was sent. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int usage(void) {
  fprintf(stderr, "usage: x11_ctl wmstate WINDOW add|remove|toggle ATOM [ATOM] | activate WINDOW | close WINDOW\n");
  return 2;
}

static int send_to_root(Display *d, Window w, const char *type, long l0, long l1, long l2, long l3) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  if (!XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e)) return 1;
  XSync(d, False);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 3) return usage();
  char *end = NULL;
  Window w = (Window)strtoul(argv[2], &end, 0);
  if (end == argv[2] || *end != '\0') return usage();
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x11_ctl: cannot open display\n");
    return 1;
  }
  int rc;
  /* Source indication 2: a pager or taskbar, which window managers obey without focus-stealing
   * checks, as they do for the user's own clicks. */
  if (strcmp(argv[1], "wmstate") == 0 && (argc == 5 || argc == 6)) {
    long action;
    if (strcmp(argv[3], "remove") == 0) action = 0;
    else if (strcmp(argv[3], "add") == 0) action = 1;
    else if (strcmp(argv[3], "toggle") == 0) action = 2;
    else return usage();
    long first = (long)XInternAtom(d, argv[4], False);
    long second = argc == 6 ? (long)XInternAtom(d, argv[5], False) : 0;
    rc = send_to_root(d, w, "_NET_WM_STATE", action, first, second, 2);
  } else if (strcmp(argv[1], "activate") == 0 && argc == 3) {
    rc = send_to_root(d, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0, 0);
  } else if (strcmp(argv[1], "close") == 0 && argc == 3) {
    rc = send_to_root(d, w, "_NET_CLOSE_WINDOW", CurrentTime, 2, 0, 0);
  } else {
    rc = usage();
  }
  XCloseDisplay(d);
  return rc;
}
