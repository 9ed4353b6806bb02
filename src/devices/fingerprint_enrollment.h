#pragma once

// Fingerprint enrollment without a window: the sequence of SDK
// calls of the fingerprint window TfmDigital, through the automation layer,
// and the employee's ".dig" file. TfmDigital binds its fields to it and
// `keldoctl enroll` runs it headless; both hand it a FingerprintUi.
//
//   FingerprintEnrollment e(ui);      // creation steps 1-5
//   e.folder = session fingerprint folder + "\\"; e.code = matricula;
//   e.enroll();                       // may throw (see enroll)
//
// The SDK objects live in module-level variables shared by every instance,
// replaced at each creation and cleared by releaseSdkObjects() (window close,
// program end). The template text is the SDK's, written byte for byte and
// never interpreted (DECISIONS.md).

#include <QString>

#include <functional>
#include <stdexcept>
#include <string>

namespace keldo::devices {

// What the operator sees; the window puts these into Prompter boxes and its
// status line, keldoctl onto its streams.
struct FingerprintUi {
    std::function<bool(const QString& question)> confirm; // Yes = true
    std::function<void(const QString& text)> error;       // the standard error box
    std::function<void(const QString& text)> information;
    std::function<void(const QString& text)> statusChanged;
    std::function<void(const QString& text)> memoChanged;
    // Starts the registration command line ("regsvr32 \"...DactyraCOM.dll\"")
    // with a visible window and waits (the window: 5000 ms, unchecked).
    std::function<void(const QString& commandLine)> registerSdk;
};

// The file could not be created or written: what() is "I/O error %d".
class FingerprintIoError : public std::runtime_error {
public:
    FingerprintIoError(int code);
    int code() const { return code_; }

private:
    int code_;
};

inline constexpr const char* kSdkProgId = "DactyraCOM.Dactyra";
inline constexpr const char* kSdkLibrary = "DactyraCOM.dll";
inline constexpr const char* kSkinLibrary = "skincorv.dll";
inline constexpr int kAnyScanner = 255;

// The registration command line for a program directory (at most 200 chars).
QString registrationCommand(const QString& programDirectory);

class FingerprintEnrollment {
public:
    // Runs creation steps 1-5. programDirectory: Windows form or native; by
    // default the program folder (C:\KELDORAN32\).
    explicit FingerprintEnrollment(FingerprintUi ui, QString programDirectory = {});

    QString folder; // ends in a backslash (or '/')
    QString code;
    QString status() const { return status_; }
    QString memo() const { return memo_; }
    QString lastTemplate() const { return lastTemplate_; }
    // Whether creation reached the SDK (false after a failed retry).
    bool sdkStarted() const { return started_; }

    // The enroll operation. Reports "Falha no cadastro da digital!" itself;
    // throws platform::automation::OleError when there are no SDK objects
    // (or a member is missing) and FingerprintIoError when the file cannot be
    // written; the caller shows those through the standard error box.
    // True when the file was written.
    bool enroll();

    // The file enroll writes for folder and code: an existing "<code>.DIG" in
    // any case of the extension, else "<code>.dig". Empty when code cannot be a
    // file name (empty, or with a path separator).
    QString targetFile() const;

private:
    void setStatus(const QString& s);
    void setMemo(const QString& s);
    void createSdkObjects();
    void skinAndOpen();

    FingerprintUi ui_;
    QString programDirectory_;
    QString status_;
    QString memo_;
    QString lastTemplate_;
    bool started_ = false;
};

// Clears the module-level SDK objects (window closing, program end).
void releaseSdkObjects();
// Whether SDK objects are held (a test's view of the module variables).
bool sdkObjectsHeld();

} // namespace keldo::devices
