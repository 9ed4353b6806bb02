/*
 * Produces the hand-off files the mail sender reads. The header functions choose the recipient,
 * subject and attachment. handOffBytes turns any text into Windows-1252 lines ending in CR LF.
 * writeHandOff replaces each file whole and turns a system error into a Portuguese runtime_error
 * that names the file. Files are written one at a time, so a failure partway leaves the earlier
 * files updated and the later ones as they were.
 */
#include "backup/mail_handoff.h"

#include "devices/collector_config.h"
#include "platform/cp1252.h"
#include "platform/file_io.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QStringList>
#include <stdexcept>
#include <system_error>

namespace keldo::backup {
namespace {

void writeHandOff(const char* file, const std::string& bytes) {
    try {
        platform::replaceFileAtomically(platform::toNative(file), bytes);
    } catch (const std::system_error& e) {
        // Only std::system_error is translated; any other exception from the write passes through
        // unchanged.
        throw std::runtime_error(std::string("Não foi possível gravar ") + file + ": " +
                                 e.code().message());
    }
}

} // namespace

MailHeader archiveMail(const platform::IniFile& ini, const QString& firstVolume) {
    return {devices::backupRecipient(ini), QString::fromUtf8("Envio dos dados para análise"),
            firstVolume};
}

MailHeader supportCallMail(const QString& customerName) {
    return {QString::fromLatin1(devices::kSupportMailbox),
            QStringLiteral("Suporte acionado pelo KELDORAN - ") + customerName, QString()};
}

QString customerName() {
    const platform::IniFile cfg((platform::keldoRoot() / "platform.cfg").string());
    return QString::fromStdString(cfg.readString("EMPRESA", "NOME", ""));
}

// Worked examples: "a\r\nb\n" becomes "a" CR LF "b" CR LF. An empty text gives no bytes at all.
// "a\n\n" keeps one empty line, giving "a" CR LF CR LF.
std::string handOffBytes(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::string out;
    if (t.isEmpty())
        return out;
    // A text that ends with a line break has no empty line after it.
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    for (const QString& line : t.split(QLatin1Char('\n'))) {
        out += platform::utf8ToCp1252(line.toStdString());
        out += "\r\n";
    }
    return out;
}

void writeMailHeader(const MailHeader& header) {
    writeHandOff(kHandOffRecipient, handOffBytes(header.recipient));
    writeHandOff(kHandOffSubject, handOffBytes(header.subject));
    // An empty line, not an empty file: the sender reads one line either way.
    writeHandOff(kHandOffAttachment, header.attachment.isEmpty() ? std::string("\r\n")
                                                                 : handOffBytes(header.attachment));
}

void writeMailText(const QString& text) {
    writeHandOff(kHandOffText, handOffBytes(text));
}

} // namespace keldo::backup
