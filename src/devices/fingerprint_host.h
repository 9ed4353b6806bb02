
// What a process that enrolls fingerprints sets up once: the SDK stand-in's
// server made known to the automation layer (as Windows would load
// DactyraCOM.dll), and, when the environment asks for it, a simulated ZRT05
// scanner behind the real driver, so that an enrollment runs end to end on a
// machine without a scanner.
//
//   KELDO_SCANNER=sim   boot the driver's kernel stand-in with one simulated
//                       scanner and a finger on it (KELDO_SCANNER_FINGER=<seed>,
//                       default 1)
#pragma once

namespace keldo::devices {

// The program and keldoctl call it once at start; later calls do nothing.
// showSdkDialog: the SDK shows its enrollment dialog (else it runs headless).
void setUpFingerprintSdk(bool showSdkDialog);
// Whether the simulated scanner of KELDO_SCANNER=sim is running.
bool simulatedScannerRunning();
// Stops the simulated scanner and drops the SDK objects (program end).
void shutDownFingerprintSdk();

} // namespace keldo::devices
