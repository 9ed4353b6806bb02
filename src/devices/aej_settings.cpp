/*
 * Reads, checks and writes the [AEJ] keys of the INI file. readAejSettings fills an AejSettings
 * with trimmed strings, using the defaults for missing keys. checkAejSettings throws ConfigError
 * at the first rule broken. saveAejSettings checks first, then rereads the file and writes only
 * the keys whose value differs from what reading gives now.
 */
#include "aej_settings.h"

#include "platform/ini_file.h"

#include <QRegularExpression>

namespace keldo::devices {

namespace {

// Both exact length and digits only are required. With count 17, "123" fails on length, and an
// empty text fails the pattern.
bool allDigits(const QString& text, int count) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return text.size() == count && digits.match(text).hasMatch();
}

} // namespace

AejSettings readAejSettings(const platform::IniFile& ini) {
    // Strings are trimmed after reading, so surrounding spaces never reach the settings.
    auto str = [&](const char* key, const char* def = "") {
        return QString::fromStdString(ini.readString(kAejSection, key, def)).trimmed();
    };
    AejSettings s;
    s.tipoRep = ini.readInteger(kAejSection, "TIPOREP", 0);
    s.numeroRep = str("NUMEROREP");
    s.tipoDesenv = ini.readInteger(kAejSection, "TIPODESENV", 1);
    s.idDesenv = str("IDDESENV");
    s.nomeDesenv = str("NOMEDESENV", kDeveloperName);
    s.emailDesenv = str("EMAILDESENV", kSupportMailbox);
    s.certificado = str("CERTIFICADO");
    s.chave = str("CHAVE");
    return s;
}

void checkAejSettings(const AejSettings& s) {
    // Zero passes because it means no clock; the pairing rule below ties it to an empty number.
    if (s.tipoRep < 0 || s.tipoRep > 3)
        throw ConfigError(QString::fromUtf8("Tipo do REP inválido: use 1 (REP-C), 2 (REP-A) ou 3 "
                                            "(REP-P)."));
    if (!s.numeroRep.isEmpty() && !allDigits(s.numeroRep, kRepNumberDigits))
        throw ConfigError(
            QString::fromUtf8("O número do REP deve ter %1 dígitos.").arg(kRepNumberDigits));
    // Kind and number must come together: tipoRep 1 with an empty number throws, and so does
    // tipoRep 0 with a number.
    if ((s.tipoRep == 0) != s.numeroRep.isEmpty())
        throw ConfigError(QString::fromUtf8("Informe o tipo e o número do REP, ou nenhum dos "
                                            "dois."));
    if (s.tipoDesenv != 1 && s.tipoDesenv != 2)
        throw ConfigError(QString::fromUtf8("Tipo de identificação do desenvolvedor inválido: use "
                                            "1 (CNPJ) ou 2 (CPF)."));
    // An empty id passes. Otherwise its length follows the kind: 14 for 1 and 11 for 2.
    if (!s.idDesenv.isEmpty() && !allDigits(s.idDesenv, s.tipoDesenv == 1 ? 14 : 11))
        throw ConfigError(s.tipoDesenv == 1
                              ? QString::fromUtf8("O CNPJ do desenvolvedor deve ter 14 dígitos.")
                              : QString::fromUtf8("O CPF do desenvolvedor deve ter 11 dígitos."));
    if (s.certificado.isEmpty() != s.chave.isEmpty())
        throw ConfigError(QString::fromUtf8("Para assinar o AEJ informe o certificado e a sua "
                                            "chave, ou nenhum dos dois."));
    for (const QString& text :
         {s.numeroRep, s.idDesenv, s.nomeDesenv, s.emailDesenv, s.certificado, s.chave})
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            throw ConfigError(QString::fromUtf8("As configurações do AEJ não podem conter quebras "
                                                "de linha."));
}

void saveAejSettings(platform::IniFile& ini, const AejSettings& s) {
    checkAejSettings(s);
    // Only what changed is written: a file whose AEJ values are the defaults
    // gains no section for them.
    const AejSettings now = readAejSettings(ini);
    auto put = [&](const char* key, const QString& value, const QString& current) {
        if (value == current)
            return;
        try {
            // Keys are written one at a time, so a failure leaves every key before it already
            // written.
            ini.writeString(kAejSection, key, value.toStdString());
        } catch (const platform::IniWriteError& e) {
            // Write failures come out as ConfigError, so callers catch a single exception type.
            throw ConfigError(QString::fromUtf8(e.what()));
        }
    };
    put("TIPOREP", QString::number(s.tipoRep), QString::number(now.tipoRep));
    put("NUMEROREP", s.numeroRep, now.numeroRep);
    put("TIPODESENV", QString::number(s.tipoDesenv), QString::number(now.tipoDesenv));
    put("IDDESENV", s.idDesenv, now.idDesenv);
    put("NOMEDESENV", s.nomeDesenv, now.nomeDesenv);
    put("EMAILDESENV", s.emailDesenv, now.emailDesenv);
    put("CERTIFICADO", s.certificado, now.certificado);
    put("CHAVE", s.chave, now.chave);
}

} // namespace keldo::devices
