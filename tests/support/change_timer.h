// A timer signal that runs a handler every few microseconds while it lives, for tests that
// change a caller's arrays while a call runs: the signal interrupts the call at any
// instruction, as another thread of the host could at any moment, without a thread of its own
// (a dynamically linked i686 program cannot start one on every machine this suite runs on).
// The handler should write with __atomic_store_n, so that the change is one store.
#pragma once
#include <sys/time.h>

#include <csignal>

class ChangeTimer {
public:
    ChangeTimer(void (*handler)(int), long period_us) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGALRM, &sa, &old_);
        const itimerval every{{0, period_us}, {0, period_us}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~ChangeTimer() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        // A signal still pending (valgrind delivers them late) is dropped, not left to the
        // previous action, which would end the program.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGALRM, &ignore, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
    }
    ChangeTimer(const ChangeTimer &) = delete;
    ChangeTimer &operator=(const ChangeTimer &) = delete;

private:
    struct sigaction old_ {};
};
