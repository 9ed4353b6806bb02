/*
 * Sets up the fingerprint SDK once per process: it registers the SDK server, optionally installs a
 * headless presenter, and, when KELDO_SCANNER is "sim" and the driver kernel is not running, plugs
 * a simulated scanner with a finger on it. The scanner lives in a function-local static until
 * shutDownFingerprintSdk resets it.
 */
#include "fingerprint_host.h"

#include "dactyra.h"
#include "fingerprint_enrollment.h"
#include "zrt05_machine.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace keldo::devices {

namespace {

struct SimulatedScanner {
    sim::Zrt05Machine machine;
    std::shared_ptr<sim::SimulatedZrt05> scanner = std::make_shared<sim::SimulatedZrt05>();
};

std::unique_ptr<SimulatedScanner>& simulated() {
    static std::unique_ptr<SimulatedScanner> s;
    return s;
}

// Set on the first call, so later calls return before doing anything.
bool setUp = false;

} // namespace

void setUpFingerprintSdk(bool showSdkDialog) {
    if (setUp)
        return;
    setUp = true;
    sdk::registerDactyraServer();
    if (!showSdkDialog)
        sdk::setEnrollPresenter(std::make_shared<sdk::HeadlessEnrollPresenter>());
    const char* mode = std::getenv("KELDO_SCANNER");
    if (mode && !std::strcmp(mode, "sim") && !driver::Kernel::isRunning()) {
        auto s = std::make_unique<SimulatedScanner>();
        s->machine.plug(s->scanner);
        std::uint32_t seed = 1;
        if (const char* f = std::getenv("KELDO_SCANNER_FINGER"))
            seed = std::uint32_t(std::strtoul(f, nullptr, 10));
        s->scanner->placeFinger(seed);
        simulated() = std::move(s);
    }
}

bool simulatedScannerRunning() {
    return simulated() != nullptr;
}

void shutDownFingerprintSdk() {
    releaseSdkObjects();
    simulated().reset();
}

} // namespace keldo::devices
