/* Times Return -> next prompt for one shell, through a terminal window or on
 * a bare pseudo-terminal, run by bench/shell/window:
 *
 *   command_probe -s STAMPS [-r ROUNDS] [-n COMMANDS] -w -- COMMAND [ARG...]
 *   command_probe -s STAMPS [-r ROUNDS] [-n COMMANDS] -p -- SHELL [ARG...]
 *
 * The shell appends $EPOCHREALTIME to the file STAMPS at every prompt, last
 * of its prompt hooks, once its function "benchon" has run (before that, at
 * least at the first prompt); it uses builtins only, so the stamp costs no
 * process.
 *
 * -w: COMMAND opens a terminal window on the X display of $DISPLAY (no window
 * manager needed). Once the first prompt is stamped and the window shows, the
 * window is focused and the probe types "benchon" and Return, then per
 * command "true", and after a pause Return, all as X key events (XTest, as a
 * keyboard would); the clock starts just before the Return key is sent.
 * -p: SHELL runs on a pseudo-terminal of the probe's own, which writes
 * "true\r" to it; the clock starts just before the write.
 *
 * Each round is COMMANDS (20) commands; per round the median is taken, and
 * the probe prints `command_ms=X rounds=A,B,...`, X the median of the
 * rounds' medians (ROUNDS, 5). Ends the command (SIGTERM, then SIGKILL).
 *
 * XTest's header is not needed: its one call is declared here, and the
 * library comes with xdotool (libxtst6). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "../common/x_probe.h"

extern int XTestFakeKeyEvent(Display *display, unsigned int keycode, Bool is_press, unsigned long delay);

/* The shell stamps its prompts with the wall clock. */
static double now_ms(void)
{
    return clock_ms(CLOCK_REALTIME);
}

/* The stamps file: the number of lines so far and the last one's value;
 * "on", written by benchon, is noted in `switched_on`. */
static const char *stamps_path;
static int switched_on;

static int read_stamps(double *last)
{
    FILE *file = fopen(stamps_path, "r");
    if (!file)
        return 0;
    char line[128];
    int count = 0;
    while (fgets(line, sizeof line, file)) {
        ++count;
        if (strncmp(line, "on", 2) == 0) {
            switched_on = 1;
            continue;
        }
        /* EPOCHREALTIME prints seconds with a decimal point of the locale. */
        for (char *c = line; *c; ++c)
            if (*c == ',')
                *c = '.';
        if (last)
            *last = strtod(line, NULL) * 1e3;
    }
    fclose(file);
    return count;
}

/* Waits, polling every half millisecond, for more than `count` stamps. */
static int wait_for_stamp_within(int count, double *stamp, double timeout_ms)
{
    const double deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        struct stat status;
        if (stat(stamps_path, &status) == 0 && status.st_size > 0 && read_stamps(stamp) > count)
            return 1;
        struct timespec ts = {0, 500000L};
        nanosleep(&ts, NULL);
    }
    return 0;
}

static int wait_for_stamp(int count, double *stamp)
{
    return wait_for_stamp_within(count, stamp, kTimeoutMs);
}

/* Waits for a stamp made after `sent`: a late stamp of an earlier prompt
 * does not count. */
static int wait_for_stamp_after(double sent, double *stamp)
{
    const double deadline = now_ms() + kTimeoutMs;
    while (now_ms() < deadline) {
        if (read_stamps(stamp) > 0 && *stamp > sent)
            return 1;
        struct timespec ts = {0, 500000L};
        nanosleep(&ts, NULL);
    }
    return 0;
}

static int compare(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double median(double *values, int n)
{
    if (n == 0)
        return -1;
    qsort(values, (size_t)n, sizeof *values, compare);
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

static pid_t child = -1;

static void end_child(void)
{
    if (child > 0)
        end_child_within(child, 2000);
}

/* The largest viewable top-level window: the terminal's. */
static Window find_window(Display *display)
{
    Window root = DefaultRootWindow(display), parent, *children = NULL, best = 0;
    unsigned int count = 0;
    long best_area = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        const long area = (long)attributes.width * attributes.height;
        if (area > best_area) {
            best_area = area;
            best = children[i];
        }
    }
    if (children)
        XFree(children);
    return best;
}

static void key(Display *display, KeySym symbol)
{
    const KeyCode code = XKeysymToKeycode(display, symbol);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

/* Empties the input bar (Ctrl+U). */
static void clear_line(Display *display)
{
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    key(display, XK_u);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
}

static void type_word(Display *display, const char *word)
{
    for (const char *c = word; *c; ++c) {
        char name[2] = {*c, 0};
        key(display, XStringToKeysym(name));
        pause_ms(15);
    }
}

int main(int argc, char **argv)
{
    int rounds = 5, commands = 20, window = -1, i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "-s") == 0 && i + 1 < argc)
            stamps_path = argv[++i];
        else if (strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            rounds = atoi(argv[++i]);
        else if (strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            commands = atoi(argv[++i]);
        else if (strcmp(argv[i], "-w") == 0)
            window = 1;
        else if (strcmp(argv[i], "-p") == 0)
            window = 0;
    }
    if (!stamps_path || window < 0 || i + 1 >= argc || rounds < 1 || commands < 1 || rounds * commands > 4096) {
        fprintf(stderr, "usage: command_probe -s STAMPS [-r ROUNDS] [-n COMMANDS] -w|-p -- COMMAND [ARG...]\n");
        return 2;
    }
    char **command = argv + i + 1;

    Display *display = NULL;
    if (window) {
        display = XOpenDisplay(NULL);
        if (!display) {
            fprintf(stderr, "command_probe: no X display\n");
            return 1;
        }
        XSetErrorHandler(ignore_x_error);
    }
    int master = -1;
    if (window) {
        child = fork();
        if (child == 0) {
            execvp(command[0], command);
            _exit(127);
        }
    } else {
        struct winsize size = {40, 120, 0, 0};
        child = forkpty(&master, NULL, NULL, &size);
        if (child == 0) {
            execvp(command[0], command);
            _exit(127);
        }
    }
    if (child < 0) {
        fprintf(stderr, "command_probe: cannot start %s\n", command[0]);
        return 1;
    }
    atexit(end_child);
    /* A pseudo-terminal's output is drained by a reader of its own, as a
     * terminal would: a full buffer would stall the shell. */
    if (!window && fork() == 0) {
        char buffer[4096];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
        _exit(0);
    }

    int seen = 0;
    double stamp = 0;
    if (!wait_for_stamp(0, &stamp)) {
        fprintf(stderr, "command_probe: no first prompt\n");
        return 1;
    }
    seen = read_stamps(NULL);
    Window target = 0;
    if (window) {
        /* The window, then time for the shell's report to reach it. */
        const double deadline = now_ms() + kTimeoutMs;
        while (!(target = find_window(display)) && now_ms() < deadline)
            pause_ms(20);
        if (!target) {
            fprintf(stderr, "command_probe: no window\n");
            return 1;
        }
        /* The window may take keys before its shell is ready for them: typed
         * again until the shell says it ran benchon. */
        for (int attempt = 0; attempt < 10 && !switched_on; ++attempt) {
            pause_ms(1000);
            XRaiseWindow(display, target);
            XSetInputFocus(display, target, RevertToParent, CurrentTime);
            XSync(display, False);
            pause_ms(200);
            clear_line(display);
            type_word(display, "benchon");
            pause_ms(100);
            key(display, XK_Return);
            seen = read_stamps(NULL);
            wait_for_stamp_within(seen, &stamp, 5000);
        }
    } else {
        if (write(master, "benchon\r", 8) != 8)
            return 1;
        wait_for_stamp(seen, &stamp);
    }
    if (!switched_on) {
        fprintf(stderr, "command_probe: benchon gave no prompt\n");
        return 1;
    }
    seen = read_stamps(NULL);
    pause_ms(500);

    double *round_medians = calloc((size_t)rounds, sizeof(double));
    double *times = calloc((size_t)commands, sizeof(double));
    for (int round = 0; round < rounds; ++round) {
        int measured = 0;
        for (int n = 0; n < commands; ++n) {
            double sent;
            if (window) {
                type_word(display, "true");
                pause_ms(150);
                sent = now_ms();
                key(display, XK_Return);
            } else {
                pause_ms(150);
                sent = now_ms();
                if (write(master, "true\r", 5) != 5)
                    break;
            }
            if (!wait_for_stamp_after(sent, &stamp)) {
                fprintf(stderr, "command_probe: no prompt after command %d of round %d\n", n + 1, round + 1);
                return 1;
            }
            times[measured++] = stamp - sent;
            /* A person reads the prompt before typing on. */
            pause_ms(100);
        }
        round_medians[round] = median(times, measured);
    }
    double *sorted = calloc((size_t)rounds, sizeof(double));
    memcpy(sorted, round_medians, (size_t)rounds * sizeof(double));
    printf("command_ms=%.2f rounds=", median(sorted, rounds));
    for (int round = 0; round < rounds; ++round)
        printf("%s%.2f", round ? "," : "", round_medians[round]);
    printf("\n");
    fflush(stdout);
    return 0;
}
