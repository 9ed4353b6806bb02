// tavrun-sim: a Tavrun terminal on a pseudo-terminal, for trying the program
// by hand. Prints the device to put under [ports] COM1= in platform.cfg and
// answers until interrupted.
//
//   tavrun-sim [--punch AAAA-MM-DDTHH:MM:SS,CARTAO14]... [--mute] [--bad-checksum]

#include "tavrun_sim.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using keldo::sim::TavrunSimulator;

namespace {
// Written only by the signal handler and read by main's loop; a volatile sig_atomic_t is the type
// a handler may write.
volatile std::sig_atomic_t stop = 0;
void onSignal(int) {
    stop = 1;
}

// Accepts "YYYY-MM-DDTHH:MM:SS,digits". The clock is filled as day, month, two-digit year, hour,
// minute and second, so 2024 is stored as 24. Fields are not range-checked, and r may be partly
// written when false is returned.
bool parsePunch(const char* text, keldo::devices::tavrun::Record& r) {
    int y, mo, d, h, mi, s;
    char card[32] = {};
    // %31s leaves room for the terminator in card[32]. All seven fields must convert.
    if (std::sscanf(text, "%d-%d-%dT%d:%d:%d,%31s", &y, &mo, &d, &h, &mi, &s, card) != 7)
        return false;
    // The card must have exactly as many digits as r.card holds.
    if (std::strlen(card) != r.card.size())
        return false;
    r.clock = {static_cast<std::uint8_t>(d),       static_cast<std::uint8_t>(mo),
               static_cast<std::uint8_t>(y % 100), static_cast<std::uint8_t>(h),
               static_cast<std::uint8_t>(mi),      static_cast<std::uint8_t>(s)};
    for (std::size_t i = 0; i < r.card.size(); ++i) {
        if (card[i] < '0' || card[i] > '9')
            return false;
        // Each character is stored as its digit value (0-9), not as its character code.
        r.card[i] = static_cast<std::uint8_t>(card[i] - '0');
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    TavrunSimulator sim;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        keldo::devices::tavrun::Record r;
        // A --punch whose value fails to parse, or that is the last argument, falls through to the
        // usage message and exit code 2.
        if (a == "--punch" && i + 1 < argc && parsePunch(argv[i + 1], r)) {
            sim.queuePunch(r);
            ++i;
        } else if (a == "--mute") {
            sim.inject(TavrunSimulator::Fault::Mute);
        } else if (a == "--bad-checksum") {
            sim.inject(TavrunSimulator::Fault::BadChecksum);
        } else {
            std::fprintf(stderr,
                         "uso: tavrun-sim [--punch AAAA-MM-DDTHH:MM:SS,CARTAO14]... [--mute] "
                         "[--bad-checksum]\n");
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Flushing matters when stdout is a pipe: a script waiting for the device name gets it before
    // the program starts idling.
    std::printf("%s\n", sim.device().c_str());
    std::fflush(stdout);
    // pause returns after each delivered signal, and the loop then checks whether stop has been
    // set.
    while (!stop)
        pause();
    return 0;
}
