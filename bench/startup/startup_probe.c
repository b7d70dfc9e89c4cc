/* Times one terminal's start on an X display with no window manager:
 * starts the command, waits for the first top-level window to be mapped and
 * then to show drawn content (not one flat colour), and, given a key file,
 * focuses that window and types ":>NAME" and Return with xdotool the moment
 * it shows, then waits for the shell to create the file.
 *
 *   startup_probe [-k KEYFILE] -- COMMAND [ARG...]
 *
 * Prints `map_ms=A window_ms=B` (and ` first_key_ms=C`), each from just
 * before the command's exec. Ends the command (SIGTERM, then SIGKILL) before
 * it exits. Wants a root window of one colour (Xvfb -br): an undrawn window
 * shows the root through. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "../common/x_probe.h"

static double now_ms(void)
{
    return clock_ms(CLOCK_MONOTONIC);
}

/* Grabs of the window through shared memory where the server offers it,
 * in a segment as large as the screen attached before the command starts:
 * a grab through the socket, or a first attach, takes tens of milliseconds
 * on a loaded machine, which would count against the terminal. */
typedef struct {
    XImage *image;
    int image_in_segment;
    XShmSegmentInfo segment;
    int shared;
} Grab;

static void grab_prepare(Display *display, Grab *grab)
{
    grab->image = NULL;
    grab->image_in_segment = 0;
    grab->shared = 0;
    if (!XShmQueryExtension(display))
        return;
    Screen *screen = DefaultScreenOfDisplay(display);
    const size_t bytes = (size_t)WidthOfScreen(screen) * HeightOfScreen(screen) * 4;
    grab->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (grab->segment.shmid < 0)
        return;
    grab->segment.shmaddr = shmat(grab->segment.shmid, NULL, 0);
    grab->segment.readOnly = False;
    if (grab->segment.shmaddr == (char *)-1 || !XShmAttach(display, &grab->segment)) {
        shmctl(grab->segment.shmid, IPC_RMID, NULL);
        return;
    }
    XSync(display, False);
    shmctl(grab->segment.shmid, IPC_RMID, NULL);
    grab->shared = 1;
}

static void grab_forget_image(Grab *grab)
{
    if (!grab->image)
        return;
    if (grab->image_in_segment)
        grab->image->data = NULL; /* the segment's, not the image's */
    XDestroyImage(grab->image);
    grab->image = NULL;
}

static void grab_release(Display *display, Grab *grab)
{
    grab_forget_image(grab);
    if (grab->shared) {
        XShmDetach(display, &grab->segment);
        shmdt(grab->segment.shmaddr);
        grab->shared = 0;
    }
}

static int grab_take(Display *display, Window window, const XWindowAttributes *attributes, Grab *grab)
{
    if (grab->image && (grab->image->width != attributes->width || grab->image->height != attributes->height))
        grab_forget_image(grab);
    Screen *screen = DefaultScreenOfDisplay(display);
    if (grab->shared && attributes->width <= WidthOfScreen(screen) && attributes->height <= HeightOfScreen(screen)
        && attributes->depth == DefaultDepthOfScreen(screen)) {
        if (grab->image && !grab->image_in_segment)
            grab_forget_image(grab);
        if (!grab->image) {
            grab->image = XShmCreateImage(display, attributes->visual, attributes->depth, ZPixmap,
                                          grab->segment.shmaddr, &grab->segment, attributes->width,
                                          attributes->height);
            grab->image_in_segment = 1;
        }
        if (grab->image)
            return XShmGetImage(display, window, grab->image, 0, 0, AllPlanes);
    }
    grab_forget_image(grab);
    XImage *image = XGetImage(display, window, 0, 0, attributes->width, attributes->height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    grab->image = image;
    grab->image_in_segment = 0;
    return 1;
}

/* Whether the window shows more than one colour; sampled on a grid, which
 * any text, caret or toolbar crosses. */
static int drawn(Display *display, Window window, Grab *grab)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return 0;
    if (!grab_take(display, window, &attributes, grab))
        return 0;
    XImage *image = grab->image;
    const unsigned long first = XGetPixel(image, 0, 0);
    for (int y = 0; y < image->height; y += 2) {
        for (int x = 0; x < image->width; x += 2) {
            if (XGetPixel(image, x, y) != first)
                return 1;
        }
    }
    return 0;
}

static void end_child(pid_t child)
{
    end_child_within(child, 5000);
}

int main(int argc, char **argv)
{
    const char *key_file = NULL;
    int arg = 1;
    if (arg + 1 < argc && strcmp(argv[arg], "-k") == 0) {
        key_file = argv[arg + 1];
        arg += 2;
    }
    if (arg < argc && strcmp(argv[arg], "--") == 0)
        ++arg;
    if (arg >= argc) {
        fprintf(stderr, "usage: startup_probe [-k KEYFILE] -- COMMAND [ARG...]\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "startup_probe: no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_error);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    Grab grab;
    grab_prepare(display, &grab);

    const double start = now_ms();
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[arg], argv + arg);
        _exit(127);
    }

    Window window = 0;
    double mapped = -1;
    while (!window && now_ms() - start < kTimeoutMs) {
        if (!XPending(display)) {
            struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 50);
            if (waitpid(child, NULL, WNOHANG) == child) {
                fprintf(stderr, "startup_probe: %s exited before its window\n", argv[arg]);
                return 1;
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
            window = event.xmap.window;
            mapped = now_ms() - start;
        }
    }
    double shown = -1;
    while (window && now_ms() - start < kTimeoutMs) {
        if (drawn(display, window, &grab)) {
            shown = now_ms() - start;
            break;
        }
        pause_ms(2);
    }
    double key = -1;
    if (shown >= 0 && key_file) {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        char window_id[32];
        snprintf(window_id, sizeof window_id, "%lu", (unsigned long)window);
        const char *name = strrchr(key_file, '/') ? strrchr(key_file, '/') + 1 : key_file;
        char typed[256];
        snprintf(typed, sizeof typed, ":>%s", name);
        /* xdotool's type takes every later argument as text: Return comes
         * from a second run. */
        const pid_t typist = fork();
        if (typist == 0) {
            close(ConnectionNumber(display));
            if (fork() == 0) {
                execlp("xdotool", "xdotool", "type", "--delay", "1", typed, (char *)NULL);
                _exit(127);
            }
            wait(NULL);
            execlp("xdotool", "xdotool", "key", "Return", (char *)NULL);
            _exit(127);
        }
        struct stat info;
        while (now_ms() - start < kTimeoutMs) {
            if (stat(key_file, &info) == 0) {
                key = now_ms() - start;
                break;
            }
            pause_ms(1);
        }
        if (typist > 0)
            waitpid(typist, NULL, 0);
    }
    grab_release(display, &grab);
    end_child(child);
    XCloseDisplay(display);
    if (shown < 0) {
        fprintf(stderr, "startup_probe: %s showed no window\n", argv[arg]);
        return 1;
    }
    printf("map_ms=%.0f window_ms=%.0f", mapped, shown);
    if (key_file)
        printf(" first_key_ms=%.0f", key);
    printf("\n");
    return key_file && key < 0 ? 1 : 0;
}
