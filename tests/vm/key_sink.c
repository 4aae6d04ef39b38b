/* An X client the PC operations type into: grabs the named key on the root window (with no
 * modifiers), prints "grabbed" once the server has granted it, then "key <name>" for every
 * press it receives, until it is killed. */
#include <X11/Xlib.h>
#include <stdio.h>

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 2;
    const KeySym sym = XStringToKeysym(argv[1]);
    if (sym == NoSymbol) return 2;
    XGrabKey(d, XKeysymToKeycode(d, sym), 0, DefaultRootWindow(d), False, GrabModeAsync,
             GrabModeAsync);
    XSync(d, False);
    puts("grabbed");
    fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != KeyPress) continue;
        const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
        printf("key %s\n", name ? name : "?");
        fflush(stdout);
    }
}
