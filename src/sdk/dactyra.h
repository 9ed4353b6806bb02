// DactyraCOM: the stand-in for the scanner maker's (Veltrix) fingerprint SDK.
// It is not part of the program: the program reaches it only through the
// automation layer (ProgID "DactyraCOM.Dactyra", server library
// "DactyraCOM.dll"), and it reaches the scanner only through the driver's
// client API (device interface, CreateFile, DeviceIoControl, ReadFile).
//
// Objects and members (names without regard to case):
//   Dactyra     Device, Extraction, Matching (objects); SetSkinResource(path&)
//               -> 0 when the file exists; ErrorCode, ErrorDescription of the
//               last device operation.
//   Device      Enumerate -> number of scanners; OpenedDeviceID (0 when none
//               is open); Open(id&) (255 = the first scanner found); Close(id&).
//   Extraction  Enroll(payload, timeout): three captures with progress and a
//               cancel button (or headless); ErrorCode; TextEncodeFIR.
//   Matching    VerifyMatch(fir1, fir2) -> 1 when both are the same finger.
//
// Usage (a process that hosts the server):
//   keldo::sdk::registerDactyraServer();   // then regsvr32 can register the library
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace keldo::sdk {

inline constexpr const char* kProgId = "DactyraCOM.Dactyra";
inline constexpr const char* kLibraryName = "DactyraCOM.dll";

// Error codes of ErrorCode (both objects).
inline constexpr int kErrNone = 0;
inline constexpr int kErrDeviceNotFound = 0x0101;
inline constexpr int kErrDeviceOpen = 0x0102;
inline constexpr int kErrDeviceNotOpened = 0x0103;
inline constexpr int kErrCapture = 0x0201;
inline constexpr int kErrCancelled = 0x0202;

inline constexpr int kEnrollCaptures = 3;
inline constexpr int kFirstDevice = 255; // Open's "whatever scanner is found first"

// Makes the server "DactyraCOM.dll" known to the automation layer of this
// process (idempotent).
void registerDactyraServer();

// What shows an enrollment while it runs. run() performs capture(0..n-1) in
// order, each one a blocking read of the scanner, and returns false when the
// operator cancelled; abort() makes a capture in progress return at once.
class EnrollPresenter {
public:
    virtual ~EnrollPresenter();
    virtual bool run(int captures, const std::function<bool(int index)>& capture,
                     const std::function<void()>& abort) = 0;
};

// No window: the captures run in turn. cancelAfter >= 0 makes it behave as
// an operator who presses cancel once that many captures are done (tests).
class HeadlessEnrollPresenter : public EnrollPresenter {
public:
    explicit HeadlessEnrollPresenter(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
    bool run(int captures, const std::function<bool(int index)>& capture,
             const std::function<void()>& abort) override;

private:
    int cancelAfter_;
};

// The presenter Enroll uses; headless until a host installs another (the
// program installs the dialog of enroll_dialog.h).
void setEnrollPresenter(std::shared_ptr<EnrollPresenter> presenter);
std::shared_ptr<EnrollPresenter> enrollPresenter();

// --- Templates (the SDK's own format) ----------------------------------------

// A template: the mean of kCells grey levels over the captures.
using Template = std::vector<std::uint8_t>;
inline constexpr std::size_t kTemplateCells = 256;

Template templateOf(const std::vector<std::vector<std::uint8_t>>& frames);
// "DFIR1" followed by two upper-case hex digits per byte: printable, one line.
std::string encodeFir(const Template& t);
// Empty when the text is no FIR of ours.
Template decodeFir(const std::string& text);
// True when both texts encode templates of the same finger.
bool sameFinger(const std::string& fir1, const std::string& fir2);

} // namespace keldo::sdk
