/*
 * Implements an automation server whose root object exposes Device, Extraction and Matching
 * objects over a fingerprint scanner reached through the driver's Win32-style calls. A root object
 * and its Device and Extraction children share one Shared block holding the open handle and the
 * error state, so Open on Device must succeed before Enroll on Extraction can capture. Enroll
 * reads kEnrollCaptures frames through the current EnrollPresenter, averages them into a 256-cell
 * Template and keeps it as FIR text. VerifyMatch decodes two FIR texts and compares them cell by
 * cell.
 */
#include "dactyra.h"

#include "client.h"
#include "kernel.h"
#include "platform/automation.h"
#include "platform/paths.h"
#include "scanner_ioctl.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace keldo::sdk {

namespace aut = platform::automation;
namespace w = driver::win32;

namespace {

constexpr char kFirPrefix[] = "DFIR1";
// The mean absolute difference per cell at or below which sameFinger answers true.
constexpr int kMaxMeanDifference = 12; // same finger: noise averages to a few levels

// The state every object of one Dactyra object shares.
struct Shared {
    // Guards the device and error fields as the Device and root members read and change them.
    std::mutex mutex;
    w::HANDLE device = w::INVALID_HANDLE_VALUE;
    int openedId = 0;
    int errorCode = kErrNone;
    std::string errorDescription;
    int extractionError = kErrNone;
    std::string lastFir;

    // Runs when the last of the root, Device and Extraction objects holding this block goes, which
    // releases an open scanner.
    ~Shared() { closeDevice(); }

    void closeDevice() {
        // The release and close happen only when a handle is held and the driver runs; the fields
        // are reset either way, so closing twice does nothing more.
        if (device != w::INVALID_HANDLE_VALUE && driver::Kernel::isRunning()) {
            w::DWORD got = 0;
            w::DeviceIoControl(device, driver::IOCTL_ZRT05_RELEASE, nullptr, 0, nullptr, 0, &got);
            w::CloseHandle(device);
        }
        device = w::INVALID_HANDLE_VALUE;
        openedId = 0;
    }
    void fail(int code, std::string text) {
        errorCode = code;
        errorDescription = std::move(text);
    }
};

// An empty list when the driver is not running, so Enumerate answers 0 and Open reports the
// scanner not found.
std::vector<std::string> scanners() {
    if (!driver::Kernel::isRunning())
        return {};
    return w::EnumerateDeviceInterfaces(driver::kZrt05InterfaceClass);
}

class DeviceObject : public aut::Dispatch {
public:
    explicit DeviceObject(std::shared_ptr<Shared> s) : s_(std::move(s)) {
        addMember("Enumerate",
                  [](std::vector<aut::Arg>&) { return aut::Variant(int(scanners().size())); });
        addMember("OpenedDeviceID", [this](std::vector<aut::Arg>&) {
            std::lock_guard lock(s_->mutex);
            return aut::Variant(s_->openedId);
        });
        // Close ignores its argument, closes whatever is open and clears the last error.
        addMember("Close", [this](std::vector<aut::Arg>&) {
            std::lock_guard lock(s_->mutex);
            s_->closeDevice();
            s_->fail(kErrNone, {});
            return aut::Variant(0);
        });
        addMember("Open", [this](std::vector<aut::Arg>& args) {
            // A missing argument means kFirstDevice.
            const int id = args.empty() ? kFirstDevice : args[0].value().toInt();
            std::lock_guard lock(s_->mutex);
            open(id);
            return aut::Variant(s_->errorCode);
        });
    }

private:
    void open(int id) {
        // An open scanner is closed first, so a failed Open leaves none open.
        s_->closeDevice();
        const std::vector<std::string> found = scanners();
        // 255 is the first scanner found; 1..n the nth one.
        const std::size_t index =
            id == kFirstDevice ? 0 : std::size_t(id > 0 ? id - 1 : found.size());
        // An id of 0 or below maps to found.size() and so to not found; id 3 with two scanners
        // gives index 2, also not found.
        if (index >= found.size()) {
            s_->fail(kErrDeviceNotFound, "Leitor de digitais não encontrado");
            return;
        }
        const w::HANDLE h = w::CreateFile(found[index]);
        if (h == w::INVALID_HANDLE_VALUE) {
            s_->fail(kErrDeviceOpen,
                     "Falha ao abrir o leitor (erro " + std::to_string(w::GetLastError()) + ")");
            return;
        }
        unsigned char answer[driver::kZrt05InitAnswerLength] = {};
        w::DWORD got = 0;
        // INITIALIZE must succeed before CLAIM is sent; the error number is read before
        // CloseHandle, which may change it.
        if (!w::DeviceIoControl(h, driver::IOCTL_ZRT05_INITIALIZE, nullptr, 0, answer,
                                sizeof answer, &got) ||
            !w::DeviceIoControl(h, driver::IOCTL_ZRT05_CLAIM, nullptr, 0, nullptr, 0, &got)) {
            const auto error = w::GetLastError();
            w::CloseHandle(h);
            s_->fail(kErrDeviceOpen,
                     "Falha ao iniciar o leitor (erro " + std::to_string(error) + ")");
            return;
        }
        s_->device = h;
        // 255 is recorded as 1, the position of the first scanner found.
        s_->openedId = id == kFirstDevice ? 1 : id;
        s_->fail(kErrNone, {});
    }

    std::shared_ptr<Shared> s_;
};

// Reads one whole frame; false when the read failed or was cancelled.
bool captureFrame(w::HANDLE h, std::vector<std::uint8_t>& frame) {
    // ReadFile may return less than asked, so reads continue at the offset reached; a read of zero
    // bytes counts as failure so the loop cannot spin.
    frame.assign(driver::kZrt05FrameSize, 0);
    std::size_t have = 0;
    while (have < frame.size()) {
        w::DWORD got = 0;
        if (!w::ReadFile(h, frame.data() + have, w::DWORD(frame.size() - have), &got) || got == 0)
            return false;
        have += got;
    }
    return true;
}

class ExtractionObject : public aut::Dispatch {
public:
    explicit ExtractionObject(std::shared_ptr<Shared> s) : s_(std::move(s)) {
        // Enroll answers the same code that ErrorCode reads afterwards.
        addMember("Enroll", [this](std::vector<aut::Arg>&) {
            enroll();
            return aut::Variant(s_->extractionError);
        });
        addMember("ErrorCode",
                  [this](std::vector<aut::Arg>&) { return aut::Variant(s_->extractionError); });
        addMember("TextEncodeFIR",
                  [this](std::vector<aut::Arg>&) { return aut::Variant(s_->lastFir); });
    }

private:
    void enroll() {
        // Cleared first so that a failed or cancelled enrollment leaves TextEncodeFIR empty.
        s_->lastFir.clear();
        w::HANDLE h;
        {
            // The handle is copied under the lock, and the lock is released before the blocking
            // captures so Device and root members can still run.
            std::lock_guard lock(s_->mutex);
            h = s_->device;
        }
        if (h == w::INVALID_HANDLE_VALUE) {
            s_->extractionError = kErrDeviceNotOpened;
            return;
        }
        std::vector<std::vector<std::uint8_t>> frames(kEnrollCaptures);
        // Atomic because the captures may run on another thread, as with the dialog presenter's
        // worker.
        std::atomic<bool> failed{false};
        const bool done = enrollPresenter()->run(
            kEnrollCaptures,
            [&](int i) {
                if (!captureFrame(h, frames[std::size_t(i)])) {
                    failed = true;
                    return false;
                }
                return true;
            },
            [h] { w::CancelIoEx(h); });
        // A cancel is checked before a failure: an aborted read also sets failed, but the result
        // is reported as kErrCancelled.
        if (!done) {
            s_->extractionError = kErrCancelled;
            return;
        }
        if (failed) {
            s_->extractionError = kErrCapture;
            return;
        }
        s_->lastFir = encodeFir(templateOf(frames));
        s_->extractionError = kErrNone;
    }

    std::shared_ptr<Shared> s_;
};

class MatchingObject : public aut::Dispatch {
public:
    MatchingObject() {
        addMember("VerifyMatch", [](std::vector<aut::Arg>& args) {
            // Fewer than two arguments answer 0, as no match.
            if (args.size() < 2)
                return aut::Variant(0);
            return aut::Variant(
                sameFinger(args[0].value().toString(), args[1].value().toString()) ? 1 : 0);
        });
    }
};

class DactyraObject : public aut::Dispatch {
public:
    // Each root object gets its own Shared; its children are built once, so every access to
    // Device, Extraction or Matching returns the same object.
    DactyraObject() : s_(std::make_shared<Shared>()) {
        device_ = std::make_shared<DeviceObject>(s_);
        extraction_ = std::make_shared<ExtractionObject>(s_);
        matching_ = std::make_shared<MatchingObject>();
        addMember("Device", [this](std::vector<aut::Arg>&) { return aut::Variant(device_); });
        addMember("Extraction",
                  [this](std::vector<aut::Arg>&) { return aut::Variant(extraction_); });
        addMember("Matching", [this](std::vector<aut::Arg>&) { return aut::Variant(matching_); });
        addMember("ErrorCode", [this](std::vector<aut::Arg>&) {
            std::lock_guard lock(s_->mutex);
            return aut::Variant(s_->errorCode);
        });
        addMember("ErrorDescription", [this](std::vector<aut::Arg>&) {
            std::lock_guard lock(s_->mutex);
            return aut::Variant(s_->errorDescription);
        });
        addMember("SetSkinResource", [](std::vector<aut::Arg>& args) {
            if (args.empty())
                return aut::Variant(1);
            // The error_code form makes a bad path answer 1 instead of throwing.
            std::error_code ec;
            const bool there = std::filesystem::is_regular_file(
                platform::toNative(args[0].value().toString()), ec);
            return aut::Variant(there ? 0 : 1);
        });
    }

private:
    std::shared_ptr<Shared> s_;
    std::shared_ptr<aut::Dispatch> device_, extraction_, matching_;
};

// presenterMutex guards currentPresenter between setEnrollPresenter and enrollPresenter.
std::mutex presenterMutex;
std::shared_ptr<EnrollPresenter> currentPresenter;

} // namespace

EnrollPresenter::~EnrollPresenter() = default;

bool HeadlessEnrollPresenter::run(int captures, const std::function<bool(int)>& capture,
                                  const std::function<void()>&) {
    for (int i = 0; i < captures; ++i) {
        // With cancelAfter 2, captures 0 and 1 run and the call returns false at i = 2; 0 cancels
        // before any capture, and -1 never cancels.
        if (cancelAfter_ >= 0 && i >= cancelAfter_)
            return false;
        // The call returns true here so that Enroll tells a failed capture from a cancel by the
        // capture's own flag.
        if (!capture(i))
            return true; // the failure is the capture's, not a cancel
    }
    return true;
}

void setEnrollPresenter(std::shared_ptr<EnrollPresenter> presenter) {
    std::lock_guard lock(presenterMutex);
    currentPresenter = std::move(presenter);
}

std::shared_ptr<EnrollPresenter> enrollPresenter() {
    std::lock_guard lock(presenterMutex);
    // The headless presenter is installed on first use; callers get a shared_ptr, so a presenter
    // replaced mid-enrollment stays alive for its run.
    if (!currentPresenter)
        currentPresenter = std::make_shared<HeadlessEnrollPresenter>();
    return currentPresenter;
}

void registerDactyraServer() {
    aut::ServerType type;
    type.libraryName = kLibraryName;
    // Each creation through the ProgID makes a new root object with its own scanner state.
    type.progIds[kProgId] = [] { return std::make_shared<DactyraObject>(); };
    aut::registerServerType(std::move(type));
}

// --- Templates ---------------------------------------------------------------

Template templateOf(const std::vector<std::vector<std::uint8_t>>& frames) {
    constexpr std::uint32_t kSide = 16; // kTemplateCells = kSide * kSide
    const std::uint32_t cellW = driver::kZrt05FrameWidth / kSide;
    const std::uint32_t cellH = driver::kZrt05FrameHeight / kSide;
    std::vector<std::uint64_t> sums(kTemplateCells, 0);
    std::uint64_t count = 0;
    for (const auto& f : frames) {
        // Short frames are skipped and not counted in the divisor.
        if (f.size() < driver::kZrt05FrameSize)
            continue;
        ++count;
        for (std::uint32_t y = 0; y < driver::kZrt05FrameHeight; ++y)
            for (std::uint32_t x = 0; x < driver::kZrt05FrameWidth; ++x)
                sums[(y / cellH) * kSide + x / cellW] += f[y * driver::kZrt05FrameWidth + x];
    }
    Template t(kTemplateCells, 0);
    // No usable frame gives an all-zero template of kTemplateCells cells.
    if (count == 0)
        return t;
    for (std::size_t i = 0; i < kTemplateCells; ++i)
        t[i] = std::uint8_t(sums[i] / (count * cellW * cellH));
    return t;
}

std::string encodeFir(const Template& t) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text(kFirPrefix);
    for (std::uint8_t b : t) {
        // Byte 167 gives 'A' from 167 >> 4 = 10 and '7' from 167 & 15 = 7; a whole FIR is 5 + 512
        // = 517 characters.
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

Template decodeFir(const std::string& text) {
    const std::size_t prefix = sizeof kFirPrefix - 1;
    // The text must be exactly the prefix plus two digits per cell and must start with the prefix.
    if (text.size() != prefix + 2 * kTemplateCells || text.compare(0, prefix, kFirPrefix) != 0)
        return {};
    // Only upper-case hex digits are accepted, as encodeFir writes them; a lower-case digit makes
    // the text no FIR.
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Template t(kTemplateCells);
    for (std::size_t i = 0; i < kTemplateCells; ++i) {
        const int hi = nibble(text[prefix + 2 * i]), lo = nibble(text[prefix + 2 * i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        t[i] = std::uint8_t(hi * 16 + lo);
    }
    return t;
}

bool sameFinger(const std::string& fir1, const std::string& fir2) {
    const Template a = decodeFir(fir1), b = decodeFir(fir2);
    // A text that does not decode never matches, even against an identical text.
    if (a.empty() || b.empty())
        return false;
    long total = 0;
    for (std::size_t i = 0; i < kTemplateCells; ++i)
        total += std::labs(long(a[i]) - long(b[i]));
    // The division truncates: a total of 3327 gives 12 and a match, while 3328 gives 13 and none.
    return total / long(kTemplateCells) <= kMaxMeanDifference;
}

} // namespace keldo::sdk
