#include "savestate/HeldSignals.h"

#include <array>
#include <csignal>

namespace {

constexpr std::array<int, 3> Held = {SIGINT, SIGTERM, SIGHUP};

// Process-wide, not a thread's mask: a window's helper threads would otherwise take the signal.
int holds = 0;
std::array<struct sigaction, Held.size()> before{};
volatile std::sig_atomic_t arrived = 0;

extern "C" void NoteArrival(int signal) {
    arrived = signal;
}

} // namespace

HeldSignals::HeldSignals() {
    if (holds++ > 0) {
        return;
    }
    arrived = 0;
    struct sigaction noting {};
    noting.sa_handler = NoteArrival;
    sigfillset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Held.size(); ++i) {
        sigaction(Held[i], nullptr, &before[i]);
        // A signal the program ignores stays ignored.
        if (before[i].sa_handler != SIG_IGN) {
            sigaction(Held[i], &noting, nullptr);
        }
    }
}

HeldSignals::~HeldSignals() {
    if (--holds > 0) {
        return;
    }
    for (std::size_t i = 0; i < Held.size(); ++i) {
        sigaction(Held[i], &before[i], nullptr);
    }
    if (const int signal = arrived; signal != 0) {
        arrived = 0;
        std::raise(signal);
    }
}
