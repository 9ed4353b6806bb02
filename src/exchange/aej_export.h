// The working-day file (AEJ, Arquivo Eletrônico de Jornada) of one company
// over a period, as a labour inspector receives it: the employer, the clocks
// the marks name, the employees, their contractual schedules, every mark
// with its origin (original, included or disregarded by the company and
// why, pre-assigned), the absences and hour-bank movements, this program,
// and a trailer that counts the records.
//
//   AejJob job{from, to, 1, "AEJ.txt", readAejSettings(ini)};
//   AejResult r = exportAej(dm, job);   // r.records[5] marks in r.fileName
//
// The window, keldoctl aej and the benchmark all go through exportAej.
//
// The file is ISO 8859-1 ("?" for what it cannot hold), fields separated by
// "|" (one in a text becomes "/"), every line ended by CR LF, records in
// this order:
//   01|1|cnpj|caepf|cno|razão|AAAA-MM-DD|AAAA-MM-DD|AAAA-MM-DDThh:mm:00-0300|001
//   02|idRepAej|tpRep|nrRep                      one per clock a mark names
//   03|idtVinculoAej|cpf|nome                    one per employee
//   04|código|durJornada|hhmm|hhmm|...           one per schedule used
//   05|idtVinculoAej|dataHoraMarc|idRepAej|tpMarc|seqEntSaida|fonteMarc|codHor|motivo
//   07|idtVinculoAej|tipo|AAAA-MM-DD|qtMinutos|tipoMovBH
//   08|Cronalto|versão|tpIdtDesenv|idtDesenv|razão|e-mail
//   99|n01|n02|n03|n04|n05|n06|n07|n08
//   ASSINATURA_DIGITAL_EM_ARQUIVO_P7S
// The employees are those of the company with a CPF and a mark or a
// schedule in the period; those without a CPF are left out and named in the
// result. The marks of a day are those the day calculation gives it (a mark
// after midnight of a night schedule belongs to the day before); they are
// E, S, E, S... with their pair number, and the punches an operator removed
// follow in time order as "D" with the reason. Record 07 gives the Sunday
// of a week that lost its paid rest (1), a day's unjustified absence in
// minutes (2), a day's hour-bank movement (3: 1 credit, 2 debit, minutes)
// and a holiday that was a working day without work (4).
//
// With a certificate and its key configured the file is signed apart: a
// detached CMS signature in DER beside it, the name with ".p7s" added,
// made by `openssl cms -sign`. Nothing is written unless everything is: the
// lines (and the signature) go to temporary files renamed once complete.
//
// Plain Qt Core: no widgets.
#pragma once

#include "devices/aej_settings.h"
#include "exchange_common.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace keldo::db {
class TDDados;
}

namespace keldo::exchange {

inline constexpr const char* kAejVersion = "001";
inline constexpr const char* kAejProgramName = "Cronalto";
inline constexpr const char* kAejSignatureLine = "ASSINATURA_DIGITAL_EM_ARQUIVO_P7S";

struct AejJob {
    QDate from, to;  // both days included
    int company = 0; // empresa.codigo
    QString fileName;
    devices::AejSettings settings; // the collector's clock, the developer, the signature
    // The moment the file says it was made; now when invalid.
    QDateTime generatedAt;
    // Called after each employee's calculation with those done and their total.
    std::function<void(int done, int employees)> progress;
};

struct AejResult {
    QString fileName;
    QString signatureFile;  // empty when not signed
    QMap<int, int> records; // record type -> lines of it
    QStringList withoutCpf; // "matricula nome" of employees left out
    // Marks of the collector written with source "T": its clock is not
    // configured.
    int unidentifiedMarks = 0;
    bool developerMissing = false; // the developer's CNPJ/CPF is not configured
};

// Refuses (ExchangeError, nothing written) an invalid or reversed period, a
// company that does not exist, one whose CNPJ is not valid, and settings
// that checkAejSettings refuses. Throws db::DbError.
void checkAejJob(db::TDDados& dm, const AejJob& job);

// Writes the file (and its signature) of the job, replacing existing ones.
// Throws ExchangeError: the refusals of checkAejJob; a file that cannot be
// written (Kind::File); a signature openssl could not make (nothing
// written); and db::DbError.
AejResult exportAej(db::TDDados& dm, const AejJob& job);

// What the operator is told after an export: the file, the records, and
// the warnings (employees without CPF, collector clock or developer not
// configured), one per line.
QStringList aejSummary(const AejResult& result);

} // namespace keldo::exchange
