// What the working-day file (AEJ) needs to know that no table holds, kept in
// the section [AEJ] of the shared INI file KELDO32.INI and edited in the
// configuration window: the certified clock behind the collector's punches
// (its kind and its 17-digit number), the developer of this program as the
// file names it, and the certificate and key that sign the file.
//
//   AejSettings s = readAejSettings(*dm.session().ini);
//   s.tipoRep = 1; s.numeroRep = "00004000040000404";
//   saveAejSettings(*dm.session().ini, s);   // checked first; ConfigError
//
// Plain Qt Core.
#pragma once

#include "collector_config.h"

#include <QString>

namespace keldo::platform {
class IniFile;
}

namespace keldo::devices {

inline constexpr char kAejSection[] = "AEJ";
inline constexpr int kRepNumberDigits = 17;
// The developer as the file names it unless configured otherwise.
inline constexpr char kDeveloperName[] = "Corvaldi";

struct AejSettings {
    int tipoRep = 0;     // AEJ/TIPOREP: 1 REP-C, 2 REP-A, 3 REP-P; 0 none
    QString numeroRep;   // AEJ/NUMEROREP: 17 digits
    int tipoDesenv = 1;  // AEJ/TIPODESENV: 1 CNPJ, 2 CPF
    QString idDesenv;    // AEJ/IDDESENV: its digits
    QString nomeDesenv;  // AEJ/NOMEDESENV (kDeveloperName)
    QString emailDesenv; // AEJ/EMAILDESENV (kSupportMailbox)
    QString certificado; // AEJ/CERTIFICADO: PEM certificate that signs the file
    QString chave;       // AEJ/CHAVE: its PEM private key
    bool operator==(const AejSettings&) const = default;

    // Whether the collector's clock is known: a kind and a number.
    bool repConfigured() const { return tipoRep != 0 && !numeroRep.isEmpty(); }
    // Whether the file is to be signed: a certificate and a key.
    bool signs() const { return !certificado.isEmpty() && !chave.isEmpty(); }
};

// Every key, a missing or unreadable one giving its default.
AejSettings readAejSettings(const platform::IniFile& ini);

// Refuses (ConfigError, Portuguese) what the file could not carry: a kind
// of clock other than 1, 2 or 3, a clock number that is not 17 digits, a
// kind without a number or a number without a kind, a developer that is
// not 14 digits (CNPJ) or 11 (CPF) as its kind says, a certificate without
// a key or a key without a certificate, a line break anywhere.
void checkAejSettings(const AejSettings& settings);

// checkAejSettings, then every key whose value changed, in the order above.
// Throws ConfigError.
void saveAejSettings(platform::IniFile& ini, const AejSettings& settings);

} // namespace keldo::devices
