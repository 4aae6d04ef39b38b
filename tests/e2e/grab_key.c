/* Another X client that holds a key: grabs the named key (e.g. F9) on the root window with
 * no modifiers, prints "grabbed" once the server has granted it, and keeps the grab until it
 * is killed. Exit status 1 when the server refuses. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

static int refused;

static int OnError(Display* d, XErrorEvent* e) {
    (void)d;
    if (e->error_code == BadAccess) refused = 1;
    return 0;
}

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 2;
    XSetErrorHandler(OnError);
    const KeyCode key = XKeysymToKeycode(d, XStringToKeysym(argv[1]));
    XGrabKey(d, key, 0, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    if (refused) return 1;
    puts("grabbed");
    fflush(stdout);
    for (;;) pause();
}
