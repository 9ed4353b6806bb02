// The hand-off to the external mail sender "enviaemail": four files on drive
// C: that it reads, each replaced on every use, in Windows-1252 with every
// line ended by CR LF (the sender was a Windows program and still reads them
// that way):
//   C:\envia.par  the recipient        C:\envia.ane  the attachment, or an empty line
//   C:\envia.ass  the subject          C:\envia.tex  the body, line by line
#pragma once

#include <QString>

namespace keldo::platform {
class IniFile;
}

namespace keldo::backup {

inline constexpr char kHandOffRecipient[] = "C:\\envia.par";
inline constexpr char kHandOffSubject[] = "C:\\envia.ass";
inline constexpr char kHandOffAttachment[] = "C:\\envia.ane";
inline constexpr char kHandOffText[] = "C:\\envia.tex";
inline constexpr char kMailSender[] = "enviaemail";

struct MailHeader {
    QString recipient;
    QString subject;
    QString attachment; // empty: no attachment
};

// The archive mailed after a backup: to ENVIAR/PARA of the shared INI file,
// the support mailbox when it is missing.
MailHeader archiveMail(const platform::IniFile& ini, const QString& firstVolume);
// A support call: always to the support mailbox, whatever the INI file says.
MailHeader supportCallMail(const QString& customerName);

// The customer of this installation: NOME in [EMPRESA] of platform.cfg, empty
// when absent.
QString customerName();

// Writes the recipient, subject and attachment files. Throws
// std::runtime_error (Portuguese) when one cannot be written.
void writeMailHeader(const MailHeader& header);
// Writes the body file, one line per line of `text`. Throws as above.
void writeMailText(const QString& text);

// The bytes of a hand-off file: each line in Windows-1252, ended by CR LF.
std::string handOffBytes(const QString& text);

} // namespace keldo::backup
