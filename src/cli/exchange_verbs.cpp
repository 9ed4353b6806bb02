/*
 * Implements the file-exchange verbs: punch export, payroll export, AEJ export, AEJ settings and
 * AFD import. Each verb checks its whole command line first and reports problems with status 2
 * before a VerbSession opens. The helpers in the anonymous namespace turn option text into dates
 * and a company code. Inside the session, a verb fills a job struct, hands it to the exchange
 * module and prints the result. When the output file is standard output, summaryStream sends that
 * summary to err. In payroll and aej, an ExchangeError of kind File gives 1 and any other kind
 * gives 2.
 */
#include "db/data_module.h"
#include "db/location.h"
#include "devices/aej_settings.h"
#include "exchange/aej_export.h"
#include "exchange/afd_import.h"
#include "exchange/payroll_export.h"
#include "exchange/punch_export.h"
#include "keldoctl.h"
#include "platform/ini_file.h"

#include <QMap>
#include <tuple>

namespace keldo::cli {
namespace {

// Prints "verb: problem" and returns 2. For example, verb payroll and problem "falta a opção
// --out" print "payroll: falta a opção --out".
int usageError(QTextStream& err, const QString& verb, const QString& problem) {
    err << verb << ": " << problem << "\n";
    return 2;
}

// A date as the program's date fields take it, DD/MM/YYYY.
std::optional<QDate> parseDay(const QString& text) {
    // An impossible day such as 31/02/2024 yields an invalid QDate and so nullopt, as does text in
    // another order or with other separators.
    const QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// The period of --from and --to into `from` and `to`; empty when both are
// dates, otherwise the complaint for status 2.
QString periodProblem(const QString& fromText, const QString& toText, QDate& from, QDate& to) {
    // Checks --from before --to, so a bad --from is the one reported. On that failure, neither
    // output date has been written.
    for (const auto& [text, name, day] :
         {std::tuple{fromText, "--from", &from}, std::tuple{toText, "--to", &to}}) {
        const auto parsed = parseDay(text);
        if (!parsed)
            return QStringLiteral("data inválida em %1: \"%2\" (use DD/MM/AAAA)").arg(name, text);
        *day = *parsed;
    }
    // The two dates are not compared here; a period whose start is after its end passes.
    return {};
}

// The company code of --company; empty when it is a number, otherwise the
// complaint for status 2.
QString companyProblem(const QString& text, int& code) {
    // toInt sets ok only when the whole text is an integer: "12" gives 12, while "12a" or "" give
    // a complaint and leave code at 0.
    bool ok = false;
    code = text.toInt(&ok);
    return ok ? QString()
              : QStringLiteral("--company espera o código da empresa: \"%1\"").arg(text);
}

} // namespace

// Parses by hand rather than with takeNamedOptions, so that repeated options and the
// --pto/--layout pair can be caught.
int exportPunchesVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString verb = QStringLiteral("export-punches");
    const QStringList withValue = {QStringLiteral("--from"), QStringLiteral("--to"),
                                   QStringLiteral("--company"), QStringLiteral("--employee"),
                                   QStringLiteral("--out")};
    QMap<QString, QString> opt;
    std::optional<exchange::ExportMode> forced;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // --pto forces FixedRecord and --layout forces Layout. Giving the same one twice is
        // accepted; giving both returns 2.
        if (a == QLatin1String("--pto") || a == QLatin1String("--layout")) {
            const auto m = a == QLatin1String("--pto") ? exchange::ExportMode::FixedRecord
                                                       : exchange::ExportMode::Layout;
            if (forced && *forced != m)
                return usageError(err, verb,
                                  QStringLiteral("--pto e --layout não podem ser "
                                                 "usados juntos"));
            forced = m;
        } else if (withValue.contains(a)) {
            // A value-taking option as the last argument has no value; otherwise the next argument
            // is always taken as its value.
            if (i + 1 >= args.size())
                return usageError(err, verb, QStringLiteral("falta o valor de %1").arg(a));
            // A repeated option, for example "--from 01/03/2024 --from 02/03/2024", is refused
            // rather than letting the last one win.
            if (opt.contains(a))
                return usageError(err, verb, QStringLiteral("%1 foi dado mais de uma vez").arg(a));
            opt[a] = args[++i];
        } else {
            return usageError(err, verb, QStringLiteral("opção desconhecida: %1").arg(a));
        }
    }
    // --from, --to and --out must be present; --company and --employee fall back to "all" further
    // down.
    for (const char* required : {"--from", "--to", "--out"})
        if (!opt.contains(QLatin1String(required)))
            return usageError(err, verb, QStringLiteral("falta a opção %1").arg(required));
    const auto from = parseDay(opt[QStringLiteral("--from")]);
    const auto to = parseDay(opt[QStringLiteral("--to")]);
    // Both dates are parsed before either is checked, and --from is reported first when both are
    // bad.
    for (const auto& [day, name] : {std::pair{from, "--from"}, std::pair{to, "--to"}})
        if (!day)
            return usageError(err, verb,
                              QStringLiteral("data inválida em %1: \"%2\" (use DD/MM/AAAA)")
                                  .arg(name, opt[QLatin1String(name)]));
    // A reversed period is refused. For example, --from 10/03/2024 --to 01/03/2024 returns 2.
    if (*from > *to)
        return usageError(err, verb,
                          QStringLiteral("o início do período (--from %1) é posterior ao fim "
                                         "(--to %2)")
                              .arg(opt[QStringLiteral("--from")], opt[QStringLiteral("--to")]));
    // An explicitly empty --out value (for example --out "") is present but unusable, so it is
    // refused here.
    if (opt[QStringLiteral("--out")].isEmpty())
        return usageError(err, verb, QStringLiteral("--out precisa de um nome de arquivo"));

    try {
        VerbSession session;
        db::TDDados& dm = session.dm;

        exchange::PunchExportJob job;
        // Without --pto or --layout, the mode comes from the configuration stored for the
        // database.
        job.mode = forced ? *forced : exchange::configuredExportMode(dm);
        job.from = *from;
        job.to = *to;
        // A missing --company or --employee becomes the "all" marker. UnknownName::Refuse is
        // passed with the names.
        job.filters = exchange::resolveExportFilters(
            dm, opt.value(QStringLiteral("--company"), QString::fromUtf8(exchange::kAllCompanies)),
            opt.value(QStringLiteral("--employee"), QString::fromUtf8(exchange::kAllEmployees)),
            exchange::UnknownName::Refuse);
        job.fileName = opt[QStringLiteral("--out")];
        const exchange::PunchExportResult r = exchange::exportPunches(dm, job);
        // The summary goes to err when the export file is standard output itself.
        summaryStream(r.fileName, out, err)
            << "Fim da exportação ! Registros exportados: " << r.exported << "\n"
            << "Arquivo: " << r.fileName << "\n";
        return 0;
    } catch (const exchange::ExchangeError& e) {
        err << e.text() << "\n";
        return 1;
    } catch (const db::DbError& e) {
        err << e.text() << "\n";
        return 1;
    }
}

// Reads all options through takeNamedOptions. Only --company is optional.
int payrollVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    const char* verb = "payroll";
    QString fromText, toText, companyText, fileName, presetText;
    if (const QString problem = takeNamedOptions(verb, args,
                                                 {{"--from", &fromText},
                                                  {"--to", &toText},
                                                  {"--company", &companyText},
                                                  {"--out", &fileName},
                                                  {"--preset", &presetText}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    // takeNamedOptions leaves an option that was not given empty, so emptiness marks a missing
    // option; one given an empty value counts as missing too.
    for (const auto& [option, value] :
         {std::pair{"--from", &fromText}, std::pair{"--to", &toText}, std::pair{"--out", &fileName},
          std::pair{"--preset", &presetText}})
        if (value->isEmpty())
            return usageError(err, verb, QStringLiteral("falta a opção %1").arg(option));
    exchange::PayrollJob job;
    if (const QString problem = periodProblem(fromText, toText, job.from, job.to);
        !problem.isEmpty())
        return usageError(err, verb, problem);
    // An unknown preset name returns 2; the message names fixed and csv as the accepted values.
    const auto preset = exchange::payrollPresetNamed(presetText);
    if (!preset)
        return usageError(
            err, verb,
            QStringLiteral("--preset deve ser fixed ou csv, não \"%1\"").arg(presetText));
    job.preset = *preset;
    // Without --company, job.company keeps the default it has in PayrollJob.
    if (!companyText.isEmpty()) {
        int company = 0;
        if (const QString problem = companyProblem(companyText, company); !problem.isEmpty())
            return usageError(err, verb, problem);
        job.company = company;
    }
    job.fileName = fileName;
    try {
        VerbSession session;
        const exchange::PayrollResult r = exchange::exportPayroll(session.dm, job);
        summaryStream(r.fileName, out, err)
            << "Fim da exportação para a folha ! Lançamentos exportados: " << r.lines
            << "; colaboradores: " << r.employees << "\n"
            << "Arquivo: " << r.fileName << "\n";
        return 0;
    } catch (const exchange::ExchangeError& e) {
        // The operator's input (period, company, mapping, matriculas) is a
        // usage error; a file that cannot be written is a failure.
        return tellFailure(err, e.text(), e.kind() == exchange::ExchangeError::Kind::File ? 1 : 2);
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

int aejVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    const char* verb = "aej";
    QString fromText, toText, companyText, fileName;
    if (const QString problem = takeNamedOptions(verb, args,
                                                 {{"--from", &fromText},
                                                  {"--to", &toText},
                                                  {"--company", &companyText},
                                                  {"--out", &fileName}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    // Unlike payroll, --company is required here, and there is no preset.
    for (const auto& [option, value] :
         {std::pair{"--from", &fromText}, std::pair{"--to", &toText},
          std::pair{"--company", &companyText}, std::pair{"--out", &fileName}})
        if (value->isEmpty())
            return usageError(err, verb, QStringLiteral("falta a opção %1").arg(option));
    exchange::AejJob job;
    if (const QString problem = periodProblem(fromText, toText, job.from, job.to);
        !problem.isEmpty())
        return usageError(err, verb, problem);
    if (const QString problem = companyProblem(companyText, job.company); !problem.isEmpty())
        return usageError(err, verb, problem);
    job.fileName = fileName;
    try {
        VerbSession session;
        // The AEJ settings are read from the session's ini at export time, so values saved by
        // aej-config apply to the next export.
        job.settings = devices::readAejSettings(*session.dm.session().ini);
        const exchange::AejResult r = exchange::exportAej(session.dm, job);
        // Each line from aejSummary goes to the same chosen stream.
        QTextStream& summary = summaryStream(r.fileName, out, err);
        for (const QString& line : exchange::aejSummary(r))
            summary << line << "\n";
        return 0;
    } catch (const exchange::ExchangeError& e) {
        // The operator's input (period, company, its CNPJ, the settings) is
        // a usage error; a file that cannot be written or signed is a failure.
        return tellFailure(err, e.text(), e.kind() == exchange::ExchangeError::Kind::File ? 1 : 2);
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

// Accepts either "--show" as the only argument, or one or more setting options. A mix such as
// "--show --tiporep 1" goes to takeNamedOptions, which rejects "--show".
int aejConfigVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    const char* verb = "aej-config";
    QString tipoRep, numeroRep, tipoDesenv, idDesenv, nomeDesenv, emailDesenv, certificado, chave;
    const QList<std::pair<const char*, QString*>> options{
        {"--tiporep", &tipoRep},         {"--numerorep", &numeroRep},
        {"--tipodesenv", &tipoDesenv},   {"--iddesenv", &idDesenv},
        {"--nomedesenv", &nomeDesenv},   {"--emaildesenv", &emailDesenv},
        {"--certificado", &certificado}, {"--chave", &chave}};
    const bool show = args == QStringList{QStringLiteral("--show")};
    if (!show) {
        if (args.isEmpty())
            return usageError(err, verb, QStringLiteral("nada a gravar (ou --show)"));
        if (const QString problem = takeNamedOptions(verb, args, options); !problem.isEmpty())
            return tellFailure(err, problem, 2);
    }
    try {
        VerbSession session;
        platform::IniFile& ini = *session.dm.session().ini;
        devices::AejSettings s = devices::readAejSettings(ini);
        // The stored settings are read first, the given options change them, and the result is
        // saved. The printout below then shows the values that are now stored.
        if (!show) {
            // Only the options given change; "" clears a value.
            auto number = [&](const char* option, const QString& text, int& into) {
                // An option that is absent leaves its field as read and counts as valid.
                if (!args.contains(QLatin1String(option)))
                    return true;
                bool ok = false;
                // An empty value stores 0. Non-numeric text makes the check fail, and the verb
                // then returns 2 before saveAejSettings, so nothing is written.
                into = text.isEmpty() ? 0 : text.toInt(&ok);
                return text.isEmpty() || ok;
            };
            if (!number("--tiporep", tipoRep, s.tipoRep) ||
                !number("--tipodesenv", tipoDesenv, s.tipoDesenv))
                return usageError(err, verb,
                                  QStringLiteral("--tiporep e --tipodesenv esperam um "
                                                 "número"));
            // Each text option that is given is stored trimmed. For example, --chave "  k.pem "
            // stores "k.pem", and an empty value clears the field.
            for (const auto& [option, value] :
                 {std::pair{"--numerorep", std::pair{&numeroRep, &s.numeroRep}},
                  std::pair{"--iddesenv", std::pair{&idDesenv, &s.idDesenv}},
                  std::pair{"--nomedesenv", std::pair{&nomeDesenv, &s.nomeDesenv}},
                  std::pair{"--emaildesenv", std::pair{&emailDesenv, &s.emailDesenv}},
                  std::pair{"--certificado", std::pair{&certificado, &s.certificado}},
                  std::pair{"--chave", std::pair{&chave, &s.chave}}})
                if (args.contains(QLatin1String(option)))
                    *value.second = value.first->trimmed();
            devices::saveAejSettings(ini, s);
        }
        // Both modes print all eight settings as KEY=value lines.
        out << "TIPOREP=" << s.tipoRep << "\nNUMEROREP=" << s.numeroRep
            << "\nTIPODESENV=" << s.tipoDesenv << "\nIDDESENV=" << s.idDesenv
            << "\nNOMEDESENV=" << s.nomeDesenv << "\nEMAILDESENV=" << s.emailDesenv
            << "\nCERTIFICADO=" << s.certificado << "\nCHAVE=" << s.chave << "\n";
        return 0;
    } catch (const devices::ConfigError& e) {
        // A ConfigError is treated as bad operator input and returns 2.
        return tellFailure(err, e.text(), 2);
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

} // namespace keldo::cli

namespace keldo::cli {

// Every argument that does not start with "--" is a file to import; --dry-run may appear anywhere
// and applies to every file.
int afdImportVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    bool dryRun = false;
    QStringList files;
    for (const QString& a : args) {
        if (a == QLatin1String("--dry-run"))
            dryRun = true;
        else if (a.startsWith(QLatin1String("--")))
            return tellFailure(err, QStringLiteral("afd-import: opção desconhecida: %1").arg(a), 2);
        else
            files << a;
    }
    if (files.isEmpty())
        return tellFailure(err, QStringLiteral("afd-import: falta o ARQUIVO"), 2);
    try {
        VerbSession session;
        // The files are processed one after another in a single session, and a failing file does
        // not stop the ones after it.
        int status = 0;
        for (const QString& f : files) {
            exchange::AfdImportJob job;
            job.fileName = f;
            job.dryRun = dryRun;
            try {
                // The import works on the session's database directly rather than on the data
                // module.
                const exchange::AfdImportResult r = exchange::importAfd(session.dm.database(), job);
                for (const QString& line : exchange::afdReportLines(r))
                    out << line << "\n";
                // status takes a result's exitStatus only while it is still 0, so the first
                // nonzero result is kept. An error on a later file still sets 1, even over an
                // earlier 3.
                if (status == 0)
                    status = r.exitStatus();
            } catch (const exchange::AfdFormatError& e) {
                // Listed before ExchangeError, so a file that is not an AFD gets this message
                // naming it.
                err << f << ": não é um AFD: " << e.text() << "; nada foi gravado.\n";
                status = 1;
            } catch (const exchange::ExchangeError& e) {
                err << e.text() << "\n";
                status = 1;
            }
        }
        return status;
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

} // namespace keldo::cli
