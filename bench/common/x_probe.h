/* What the X probes of the hand-run benchmarks share: clocks, pauses, a
 * handler that lets a vanished window pass, and the end of a child. Each
 * probe is one C file built by its script, so this is header-only. */
#ifndef OVIX_BENCH_X_PROBE_H
#define OVIX_BENCH_X_PROBE_H

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

static const double kTimeoutMs = 30000;

static double clock_ms(clockid_t clock)
{
    struct timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void pause_ms(long ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* A window can go between a query and the next call: its errors are ignored. */
static int ignore_x_error(Display *display, XErrorEvent *event)
{
    (void)display;
    (void)event;
    return 0;
}

/* SIGTERM, up to `patience_ms` to exit, then SIGKILL. */
static void end_child_within(pid_t child, long patience_ms)
{
    kill(child, SIGTERM);
    for (long waited = 0; waited < patience_ms; waited += 10) {
        if (waitpid(child, NULL, WNOHANG) == child)
            return;
        pause_ms(10);
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
}

#endif
