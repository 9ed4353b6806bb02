// The collector module's settings in the shared INI file KELDO32.INI: what the
// configuration window shows and writes, read and written in the order the
// collector module has always seen them written, with the session state of
// the data module following a save.
//
// Plain Qt Core: no widgets. The window, keldoctl and the tests call these.
//
//   CollectorSettings s = readCollectorSettings(*dm.session().ini, dm.session().startupDirectory);
//   s.mensagem = "Bom dia";
//   saveCollectorSettings(*dm.session().ini, s, dm.session()); // may throw ConfigError
#pragma once

#include <QString>
#include <filesystem>
#include <stdexcept>

namespace keldo::platform {
class IniFile;
}

namespace keldo::db {
struct SessionState;
}

namespace keldo::devices {

// The maker's web address, which ends the hint of every control that needs
// equipment, and the support mailbox, to which a backup is offered to be
// mailed when ENVIAR/PARA is missing. Each is spelt here only.
inline constexpr char kMakerWebAddress[] = "www.corvaldi.com.br";
inline constexpr char kSupportMailbox[] = "suporte@corvaldi.com.br";

// ENVIAR/PARA: the recipient of a mailed backup, the support mailbox when the
// key is missing.
QString backupRecipient(const platform::IniFile& ini);

// A save that stopped at a key. text() is the message for the operator; the
// keys before that one have been written, none after it.
class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Every value the window edits, as the file holds it (no interlock applied).
// Folders are in the form they are written in: "C:\A\B" under a drive
// folder, native otherwise, without a trailing separator.
struct CollectorSettings {
    QString mensagem;              // CONFMEN/MENSAGEM
    bool minimiza = false;         // CONFMEN/MINIMIZA
    bool screenSaver = true;       // CONFMEN/SCREENSAVER
    bool charMask = false;         // CONFMEN/CHAR
    bool digitais = false;         // CONFMEN/DIGITAIS
    bool esperaPonto = false;      // CONFMEN/esperaponto
    bool mantemMinimizado = false; // CONFMEN/mantemminimizado
    QString tempoPassagem;         // CONFMEN/TEMPOPASSAGEM, as typed; an integer when saved
    bool som = true;               // CONFMEN/SOM
    QString registroOk;            // CONFMEN/REGISTRO_OK
    QString registroErro;          // CONFMEN/REGISTRO_ERRO
    QString fotos;                 // CONFMEN/FOTOS
    QString digitaisPath;          // DIGITAIS/PATH
    int portaSerial = 0;           // CONFMEN/PORTASERIAL: 0 = COM1, 1 = COM2
    bool leitorSerial = true;      // CONFMEN/LEITORSERIAL
    bool leitorTouch = false;      // CONFMEN/LEITORTOUCH
    bool hasp = false;             // CONFMEN/HASP
    bool lcd = false;              // CONFMEN/LCD
    QString textoDisplay;          // CONFMEN/TEXTODISPLAY
    bool exportaPto = true;        // CONFMEN/EXPORTAPTO
    bool tavrun = false;           // CONFMEN/TAVRUN
    QString casasCracha;           // CONFMEN/casascracha, as typed
};

// Reads every key, a missing or unreadable one giving its default; the
// defaults that are paths are built on startupDirectory (which ends in its
// separator). Folders come back without a trailing separator.
CollectorSettings readCollectorSettings(const platform::IniFile& ini,
                                        const QString& startupDirectory);

// Writes every key in the collector's order, then updates the session (photo
// folder, fingerprint folder, fingerprints-in-use flag), then writes TAVRUN.
// Throws ConfigError, with the keys before the failing one written and the
// session untouched, when:
//  - tempoPassagem is not an integer: "'<text>' is not a valid integer value";
//  - the file cannot be written: "Unable to write to KELDO32.INI";
//  - a text holds a line break, which would turn the rest of it into keys of
//    the file.
void saveCollectorSettings(platform::IniFile& ini, const CollectorSettings& settings,
                           db::SessionState& session);

// The text as a 32-bit integer the way the original conversion takes it
// (blanks before, an optional sign, decimal digits); ConfigError with
// "'<text>' is not a valid integer value" otherwise.
int toInteger(const QString& text);

// --- folders as the window's folder lists hold them

// The form a folder is written in: "C:\A\B" when it lies in a drive folder,
// the native path otherwise; never a trailing separator (but "/").
QString storedFolder(const std::filesystem::path& native);

// The existing folder that stands for a stored one (either form): the folder
// itself, or when it is gone its nearest existing parent; the drive folder of
// C: when nothing of the path exists.
std::filesystem::path existingFolder(const QString& stored);

} // namespace keldo::devices
