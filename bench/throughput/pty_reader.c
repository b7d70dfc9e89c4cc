/* The limit a terminal can reach: a child cats the payload into a
 * pseudo-terminal, and this loop reads it in 64 KiB reads and throws it
 * away. Prints the seconds the child took, from its start to its end. */
#define _GNU_SOURCE
#include <errno.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s PAYLOAD\n", argv[0]);
        return 2;
    }
    struct winsize size = {.ws_row = 40, .ws_col = 120};
    int master = -1;
    const double start = now();
    const pid_t child = forkpty(&master, NULL, NULL, &size);
    if (child < 0) {
        perror("forkpty");
        return 1;
    }
    if (child == 0) {
        execlp("cat", "cat", argv[1], (char *)NULL);
        _exit(127);
    }
    static char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        break; /* EIO once the child has gone and the output is drained */
    }
    int status = 0;
    waitpid(child, &status, 0);
    printf("%.6f\n", now() - start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
