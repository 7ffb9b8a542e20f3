/* A heartbeat on a GTK program's GUI thread from outside: sends it the
 * window manager's _NET_WM_PING every few milliseconds and times each answer,
 * which the program's GUI thread sends from its event loop. A late answer is a
 * GUI thread held by something. Used by ardour_trial.sh; not a test.
 *
 *   wm_ping_probe WINDOW-ID LOG
 *   wm_ping_probe --close WINDOW-ID
 *
 * Writes one line per answer that took 10 ms or more ("<unix time> <ms>"),
 * and on SIGTERM a summary: "answers N longest MS p99 MS". With --close it
 * asks the window to close, as its close button does (WM_DELETE_WINDOW). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static volatile sig_atomic_t stopping = 0;

static void stop (int sig)
{
    (void) sig;
    stopping = 1;
}

static double nowMs (clockid_t clock)
{
    struct timespec t;
    clock_gettime (clock, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

static int compare (const void* a, const void* b)
{
    const double x = *(const double*) a, y = *(const double*) b;
    return x < y ? -1 : x > y;
}

static int closeWindow (Window window)
{
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
        return 1;

    XEvent event;
    memset (&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XCloseDisplay (display);
    return 0;
}

int main (int argc, char** argv)
{
    if (argc == 3 && strcmp (argv[1], "--close") == 0)
        return closeWindow ((Window) strtoul (argv[2], NULL, 0));

    if (argc != 3)
    {
        fprintf (stderr, "usage: wm_ping_probe WINDOW-ID LOG | --close WINDOW-ID\n");
        return 2;
    }

    Display* display = XOpenDisplay (NULL);
    FILE* log = fopen (argv[2], "w");
    if (display == NULL || log == NULL)
        return 1;

    const Window target = (Window) strtoul (argv[1], NULL, 0);
    const Window root = DefaultRootWindow (display);
    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom (display, "_NET_WM_PING", False);

    /* The answer goes to the root window, for the window manager. */
    XSelectInput (display, root, SubstructureNotifyMask);
    signal (SIGTERM, stop);
    signal (SIGINT, stop);

    size_t count = 0, capacity = 1 << 16;
    double* answers = malloc (capacity * sizeof (double));
    long sequence = 1;

    while (! stopping)
    {
        XEvent event;
        memset (&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) ping;
        event.xclient.data.l[1] = sequence;
        event.xclient.data.l[2] = (long) target;
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
        const double sent = nowMs (CLOCK_MONOTONIC);

        int answered = 0;
        while (! answered && ! stopping)
        {
            while (XPending (display) > 0)
            {
                XNextEvent (display, &event);
                if (event.type == ClientMessage && event.xclient.message_type == protocols
                    && (Atom) event.xclient.data.l[0] == ping && event.xclient.data.l[1] == sequence)
                    answered = 1;
            }
            if (answered)
                break;

            fd_set fds;
            FD_ZERO (&fds);
            FD_SET (ConnectionNumber (display), &fds);
            struct timeval wait = { 0, 200000 };
            select (ConnectionNumber (display) + 1, &fds, NULL, NULL, &wait);
        }

        if (! answered)
            break;

        const double late = nowMs (CLOCK_MONOTONIC) - sent;
        if (count == capacity)
            answers = realloc (answers, (capacity *= 2) * sizeof (double));
        answers[count++] = late;

        if (late >= 10.0)
        {
            fprintf (log, "%.3f %.1f\n", nowMs (CLOCK_REALTIME) / 1000.0, late);
            fflush (log);
        }

        ++sequence;
        struct timespec pause = { 0, 5 * 1000 * 1000 };
        nanosleep (&pause, NULL);
    }

    qsort (answers, count, sizeof (double), compare);
    fprintf (log, "answers %zu longest %.1f p99 %.1f\n", count, count ? answers[count - 1] : 0.0,
             count ? answers[(size_t) (0.99 * (double) (count - 1))] : 0.0);
    fclose (log);
    XCloseDisplay (display);
    return 0;
}
