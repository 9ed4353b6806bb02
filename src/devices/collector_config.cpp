/*
 * Reads and writes the collector's keys of the INI file and converts folders between their stored
 * text and native paths. readCollectorSettings gives each missing key its default, building the
 * path defaults on the startup directory. saveCollectorSettings writes the keys one by one through
 * write(), which turns platform failures into ConfigError, so a save stops at the first failing
 * key. The session is updated only after every key but TAVRUN has been written. storedFolder and
 * existingFolder map between the stored form and native paths.
 */
#include "collector_config.h"

#include "db/data_module.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QDir>
#include <limits>
#include <system_error>

namespace keldo::devices {

namespace {

constexpr char kConfmen[] = "CONFMEN";

// Strips every trailing slash or backslash but always keeps the first character: "C:\A\\" gives
// "C:\A", and "/" stays "/".
QString chopSeparators(QString folder) {
    while (folder.size() > 1 &&
           (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))))
        folder.chop(1);
    return folder;
}

// Only a leading '/' counts as native; a drive form such as "C:\A" or a relative text is not.
bool isNative(const QString& path) {
    return path.startsWith(QLatin1Char('/'));
}

// Runs one write of the save, turning the platform's refusals into the
// operator's message so that the window has one error to show.
template <typename Write> void write(const char* key, Write&& w) {
    // The key is used only in the line-break message; an IniWriteError keeps the platform's own
    // text.
    try {
        w();
    } catch (const platform::IniWriteError& e) {
        throw ConfigError(QString::fromUtf8(e.what()));
    } catch (const std::invalid_argument&) {
        throw ConfigError(
            QString::fromUtf8("O valor de %1 não pode conter quebras de linha.").arg(key));
    }
}

} // namespace

QString backupRecipient(const platform::IniFile& ini) {
    return QString::fromStdString(ini.readString("ENVIAR", "PARA", kSupportMailbox));
}

// The same IniFile is read once per key, each key falling back to its own default.
CollectorSettings readCollectorSettings(const platform::IniFile& ini,
                                        const QString& startupDirectory) {
    const std::string start = startupDirectory.toStdString();
    auto str = [&](const char* section, const char* key, const std::string& def) {
        return QString::fromStdString(ini.readString(section, key, def));
    };
    auto flag = [&](const char* key, bool def) { return ini.readBool(kConfmen, key, def); };

    CollectorSettings s;
    s.mensagem = str(kConfmen, "MENSAGEM", "DIGITE SUA MENSAGEM");
    s.minimiza = flag("MINIMIZA", false);
    s.screenSaver = flag("SCREENSAVER", true);
    s.charMask = flag("CHAR", false);
    s.digitais = flag("DIGITAIS", false);
    s.esperaPonto = flag("esperaponto", false);
    s.mantemMinimizado = flag("mantemminimizado", false);
    s.tempoPassagem = str(kConfmen, "TEMPOPASSAGEM", "3");
    s.som = flag("SOM", true);
    s.registroOk = str(kConfmen, "REGISTRO_OK", start + "registrado.wav");
    s.registroErro = str(kConfmen, "REGISTRO_ERRO", start + "negado.wav");
    // Folders lose their trailing separator here so that they compare equal to what a save writes
    // back.
    s.fotos = chopSeparators(str(kConfmen, "FOTOS", start + "FOTOS"));
    s.digitaisPath = chopSeparators(str("DIGITAIS", "PATH", start + "DIGITAIS"));
    s.portaSerial = ini.readInteger(kConfmen, "PORTASERIAL", 0);
    s.leitorSerial = flag("LEITORSERIAL", true);
    s.leitorTouch = flag("LEITORTOUCH", false);
    s.hasp = flag("HASP", false);
    s.lcd = flag("LCD", false);
    s.textoDisplay = str(kConfmen, "TEXTODISPLAY", "   CORVALDI");
    s.exportaPto = flag("EXPORTAPTO", true);
    s.tavrun = flag("TAVRUN", false);
    s.casasCracha = str(kConfmen, "casascracha", "6");
    return s;
}

// Accepts leading blanks, one optional sign and at least one decimal digit, with nothing after
// them. "  -12" skips two blanks, takes '-', reads 12 and returns -12; "12a", "+", "" and " 12 "
// all throw.
int toInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    const qsizetype digits = i;
    long long value = 0;
    // The negative limit is one larger than the positive one (2147483648 against 2147483647), so
    // INT_MIN is accepted.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : std::numeric_limits<int>::max();
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        // Breaking before ++i leaves i short of the end, so an overflowing text such as
        // "2147483648" fails the check below instead of wrapping.
        if (value > limit)
            break;
    }
    // i == digits means no digit followed the sign and blanks; i != size means a non-digit or an
    // overflow stopped the scan.
    if (i == digits || i != text.size())
        throw ConfigError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return static_cast<int>(negative ? -value : value);
}

// The keys are written in a fixed order, with TAVRUN last. Any ConfigError leaves the earlier keys
// written and the session unchanged.
void saveCollectorSettings(platform::IniFile& ini, const CollectorSettings& s,
                           db::SessionState& session) {
    auto text = [&](const char* section, const char* key, const QString& value) {
        write(key, [&] { ini.writeString(section, key, value.toStdString()); });
    };
    auto flag = [&](const char* key, bool value) {
        write(key, [&] { ini.writeBool(kConfmen, key, value); });
    };
    auto number = [&](const char* key, int value) {
        write(key, [&] { ini.writeInteger(kConfmen, key, value); });
    };

    const QString fingerprints = chopSeparators(s.digitaisPath);
    const QString photos = chopSeparators(s.fotos);
    text("DIGITAIS", "PATH", fingerprints);
    flag("DIGITAIS", s.digitais);
    text(kConfmen, "MENSAGEM", s.mensagem);
    flag("MINIMIZA", s.minimiza);
    flag("SCREENSAVER", s.screenSaver);
    flag("CHAR", s.charMask);
    // toInteger runs as an argument before write(), so a bad TEMPOPASSAGEM throws after the six
    // keys above have been written.
    number("TEMPOPASSAGEM", toInteger(s.tempoPassagem));
    flag("SOM", s.som);
    text(kConfmen, "REGISTRO_OK", s.registroOk);
    text(kConfmen, "REGISTRO_ERRO", s.registroErro);
    text(kConfmen, "FOTOS", photos);
    number("PORTASERIAL", s.portaSerial);
    flag("LEITORSERIAL", s.leitorSerial);
    flag("LEITORTOUCH", s.leitorTouch);
    flag("HASP", s.hasp);
    flag("LCD", s.lcd);
    text(kConfmen, "TEXTODISPLAY", s.textoDisplay);
    flag("mantemminimizado", s.mantemMinimizado);
    flag("EXPORTAPTO", s.exportaPto);
    text(kConfmen, "casascracha", s.casasCracha);
    flag("esperaponto", s.esperaPonto);

    // Adds the separator of the folder's own form: "/x" gives "/x/", "/" stays "/", and "C:\FOTOS"
    // gives "C:\FOTOS\".
    session.photoFolder =
        photos + (isNative(photos)
                      ? (photos == QLatin1String("/") ? QString() : QStringLiteral("/"))
                      : QStringLiteral("\\"));
    session.fingerprintFolder = fingerprints;
    // Fingerprints count as in use when either the DIGITAIS flag or esperaponto is set.
    session.fingerprintsInUse = s.digitais || s.esperaPonto;

    // Last, after the session, where the collector module has always found it.
    flag("TAVRUN", s.tavrun);
}

// toWindows yields a value only for a path inside a drive folder; any other path is kept native
// and normalized.
QString storedFolder(const std::filesystem::path& native) {
    if (auto win = platform::toWindows(native))
        return chopSeparators(QString::fromStdString(*win));
    return chopSeparators(QString::fromStdString(native.lexically_normal().string()));
}

// The native path is made absolute and normalized, then climbed one parent at a time until a
// directory is found.
std::filesystem::path existingFolder(const QString& stored) {
    std::error_code ec;
    std::filesystem::path p = platform::toNative(stored.toStdString());
    if (p.is_relative())
        p = std::filesystem::absolute(p, ec);
    p = p.lexically_normal();
    // A Windows-form folder stays on its drive, however little of it is left.
    std::filesystem::path floor;
    // Only a drive-form or backslash-rooted text gets a floor: "X:..." uses the drive folder of X,
    // and a leading '\' uses that of c.
    if (stored.size() >= 2 && stored[1] == QLatin1Char(':') && stored[0].isLetter())
        floor = platform::driveFolder(stored[0].toLatin1());
    else if (stored.startsWith(QLatin1Char('\\')))
        floor = platform::driveFolder('c');
    for (;;) {
        if (std::filesystem::is_directory(p, ec))
            return p;
        if (!floor.empty()) {
            // An empty result, "." or a leading ".." means p has reached or passed the floor.
            // Returning the floor keeps "C:\A\B" from climbing out of its drive folder when even
            // that folder is missing.
            const std::filesystem::path rel = p.lexically_relative(floor);
            if (rel.empty() || rel == "." || *rel.begin() == "..")
                return floor;
        }
        // A path with only its root left ends the search, whether it exists or not.
        if (!p.has_relative_path())
            return p;
        p = p.parent_path();
    }
}

} // namespace keldo::devices
