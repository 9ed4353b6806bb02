/*
 * Drives the fingerprint SDK through automation objects held in four variables at namespace scope,
 * which every FingerprintEnrollment shares. The constructor creates those objects and, on failure,
 * offers to register the SDK library and retries once. It then loads the optional skin and opens a
 * scanner. enroll() runs the SDK's enrollment and writes the returned template text to the
 * employee's ".dig" file with POSIX calls, mapping errno to the numeric codes carried by
 * FingerprintIoError. Each FingerprintUi callback is optional and is checked before it is called.
 */
#include "fingerprint_enrollment.h"

#include "db/location.h"
#include "platform/automation.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace keldo::devices {

namespace aut = platform::automation;

namespace {

// The module-level variables of the fingerprint window.
aut::Variant Dactyra;
aut::Variant Device;
aut::Variant Extraction;
aut::Variant Matching;

// The length at which registrationCommand cuts its result.
constexpr int kRegistrationCommandMax = 200;

// The Windows code of an errno, as Delphi's "I/O error %d" carries it.
int ioErrorCode(int error) {
    // Errors not listed all map to 103.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return 3; // path not found
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5; // access denied
    case ENOSPC:
        return 101; // disk write error
    case ENAMETOOLONG:
        return 206;
    default:
        return 103; // file not open
    }
}

bool endsInSeparator(const QString& s) {
    return s.endsWith(QLatin1Char('\\')) || s.endsWith(QLatin1Char('/'));
}

} // namespace

FingerprintIoError::FingerprintIoError(int code)
    : std::runtime_error("I/O error " + std::to_string(code)), code_(code) {}

// Only a backslash counts as the end separator: "C:\KELDORAN32" gives regsvr32
// "C:\KELDORAN32\DactyraCOM.dll", and a directory ending in '/' still gets '\' added.
QString registrationCommand(const QString& programDirectory) {
    QString dir = programDirectory;
    if (!dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    const QString command =
        QStringLiteral("regsvr32 \"") + dir + QString::fromLatin1(kSdkLibrary) + QLatin1Char('"');
    return command.left(kRegistrationCommandMax);
}

FingerprintEnrollment::FingerprintEnrollment(FingerprintUi ui, QString programDirectory)
    : ui_(std::move(ui)), programDirectory_(std::move(programDirectory)) {
    // 1. The folder field starts at the program's own directory.
    if (programDirectory_.isEmpty())
        programDirectory_ = QString::fromStdString(platform::programFolder());
    // Both separator forms are accepted here, because later code appends library names directly to
    // this directory.
    if (!endsInSeparator(programDirectory_))
        programDirectory_ += QLatin1Char('\\');
    folder = programDirectory_;

    // 2-3. The SDK objects, with the registration question and one retry.
    try {
        createSdkObjects();
    } catch (const aut::OleError& first) {
        const QString question =
            QString::fromUtf8(
                "Não foi possível iniciar o reconhecimento de digitais. \nMensagem: ") +
            QString::fromLocal8Bit(first.what()) + QLatin1Char('\n') +
            QString::fromUtf8("Deseja tentar registar os arquivos necessários?");
        // The retry below runs whether or not the operator agreed to register the library.
        if (ui_.confirm && ui_.confirm(question) && ui_.registerSdk)
            ui_.registerSdk(registrationCommand(programDirectory_));
        try {
            createSdkObjects();
        } catch (const aut::OleError& second) {
            if (ui_.error)
                ui_.error(QString::fromLocal8Bit(second.what()));
            // started_ stays false, so sdkStarted() reports the failed creation; the skin and
            // scanner steps are skipped.
            return;
        }
    }
    // started_ is set before the scanner is opened, so an error while opening is reported but
    // still leaves sdkStarted() true.
    started_ = true;
    try {
        skinAndOpen();
    } catch (const aut::OleError& e) {
        if (ui_.error)
            ui_.error(QString::fromLocal8Bit(e.what()));
    }
}

void FingerprintEnrollment::skinAndOpen() {
    // 4. The skin, optional.
    const QString skin = programDirectory_ + QString::fromLatin1(kSkinLibrary);
    // The skin path is checked in native form, while SetSkinResource receives it as built. A
    // result of 0 means the skin loaded.
    if (QFileInfo::exists(db::nativePath(skin))) {
        aut::Variant path(skin.toStdString());
        const int result = Dactyra.call("SetSkinResource", {aut::Arg::ref(path)}).toInt();
        setStatus(result == 0 ? QStringLiteral("Skin carregado com sucesso!")
                              : QStringLiteral("* * * Falha ao carregar Skin * * *"));
    } else {
        setStatus(QString::fromUtf8("skincorv.dll não foi encontrado"));
    }

    // 5. Opening the scanner: whatever is open is closed first.
    aut::Variant opened = Device.get("OpenedDeviceID");
    Device.call("Close", {aut::Arg::ref(opened)});
    aut::Variant any(kAnyScanner);
    Device.call("Open", {aut::Arg::ref(any)});
    // The open result is read from the Dactyra object's ErrorCode, and is appended to the skin
    // status so that the status line shows both outcomes.
    const int code = Dactyra.get("ErrorCode").toInt();
    if (code == 0) {
        setStatus(status_ + QStringLiteral("    -     Device aberto!"));
    } else {
        setStatus(status_ + QString::fromUtf8("    -     Não foi possível abrir! ") +
                  QString::number(code));
        setMemo(QString::fromStdString(Dactyra.get("ErrorDescription").toString()));
    }
}

void FingerprintEnrollment::createSdkObjects() {
    // Each variable is replaced as its value arrives, as the assignments of
    // the original are: a failed creation keeps the objects of an earlier window.
    Dactyra = aut::createOleObject(kSdkProgId);
    // If a get throws partway, Dactyra is already new while the variables after it still hold
    // earlier objects.
    Device = Dactyra.get("Device");
    Extraction = Dactyra.get("Extraction");
    Matching = Dactyra.get("Matching");
    Device.call("Enumerate");
}

void FingerprintEnrollment::setStatus(const QString& s) {
    status_ = s;
    if (ui_.statusChanged)
        ui_.statusChanged(s);
}

void FingerprintEnrollment::setMemo(const QString& s) {
    memo_ = s;
    if (ui_.memoChanged)
        ui_.memoChanged(s);
}

QString FingerprintEnrollment::targetFile() const {
    // Rejecting names with a separator and "." or ".." keeps the file inside the folder.
    if (code.isEmpty() || code.contains(QLatin1Char('\\')) || code.contains(QLatin1Char('/')) ||
        code == QLatin1String(".") || code == QLatin1String(".."))
        return {};
    const QString dir = db::nativePath(folder);
    const QString wanted = code + QStringLiteral(".dig");
    const QDir d(dir);
    // Reuses an existing file whose name matches the code exactly and whose extension matches
    // ".dig" in any case. For code "123", "123.DIG" is returned if present; otherwise "123.dig".
    // Hidden and system files are included so that they are found too.
    for (const QString& name : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.size() == wanted.size() && name.startsWith(code) &&
            name.endsWith(QStringLiteral(".dig"), Qt::CaseInsensitive))
            return d.filePath(name);
    return d.filePath(wanted);
}

bool FingerprintEnrollment::enroll() {
    // 1-2. The SDK shows its own dialog and returns when it is finished.
    lastTemplate_.clear();
    Extraction.call("Enroll", {aut::Arg(std::string()), aut::Arg(0)});
    // 3. Refused, cancelled or failed: nothing is written.
    if (Extraction.get("ErrorCode").toInt() != 0) {
        setStatus(QStringLiteral("Falha no cadastro da digital!"));
        if (ui_.error)
            ui_.error(QStringLiteral("Falha no cadastro da digital!"));
        return false;
    }
    // 4. The template, byte for byte (each character's low byte).
    const std::string text = Extraction.get("TextEncodeFIR").toString();
    // Latin-1 turns each byte into one character, so the memo shows the same bytes that are
    // written below.
    lastTemplate_ = QString::fromLatin1(text.data(), qsizetype(text.size()));
    setMemo(lastTemplate_);
    // Status and memo are set before the file is written, so a write error below still leaves them
    // showing success.
    setStatus(QStringLiteral("Cadastro efetuado!"));
    const QString file = targetFile();
    if (file.isEmpty())
        throw FingerprintIoError(123); // invalid name
    const QByteArray native = QFile::encodeName(file);
    // O_TRUNC overwrites an earlier template of the same employee; the file is created with mode
    // 0644.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw FingerprintIoError(ioErrorCode(errno));
    std::size_t done = 0;
    // Loops until every byte is written, retrying on EINTR and resuming after partial writes.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved before close(), which may change it.
            const int error = errno;
            ::close(fd);
            throw FingerprintIoError(ioErrorCode(error));
        }
        done += std::size_t(n);
    }
    // A failed close() is reported as a write error too, since buffered data may not have reached
    // the file.
    if (::close(fd) != 0)
        throw FingerprintIoError(ioErrorCode(errno));
    if (ui_.information)
        ui_.information(QStringLiteral("Digital cadastrada!"));
    return true;
}

void releaseSdkObjects() {
    // Cleared in the reverse order of creation, so the members are released before the Dactyra
    // object they came from.
    Matching.clear();
    Extraction.clear();
    Device.clear();
    Dactyra.clear();
}

bool sdkObjectsHeld() {
    // Only Dactyra is checked; the other three variables are not looked at.
    return Dactyra.isObject();
}

} // namespace keldo::devices
