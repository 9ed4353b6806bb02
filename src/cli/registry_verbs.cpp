/*
 * Three registry verbs that check their command line, open a VerbSession and call the registry
 * functions: holidays generates the holidays of a year, messages writes a message text over a date
 * range for one employee or for all, and employee-legal shows an employee's legal data, changing
 * them first when any of its options is given. Input problems end with status 2, database errors
 * with 1.
 */
#include "db/data_module.h"
#include "db/database.h"
#include "keldoctl.h"
#include "registry/holidays.h"
#include "registry/legal_data.h"
#include "registry/messages.h"

#include <algorithm>
#include <optional>

namespace keldo::cli {

int holidaysVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString year;
    if (const QString problem = takeNamedOptions("holidays", args, {{"--year", &year}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    // The year goes to generateHolidays as text; it is not checked as a number here.
    if (year.isEmpty())
        return tellFailure(err, QStringLiteral("holidays: falta --year AAAA"), 2);
    // The holidays table is opened before generating, and a Refusal ends with status 1 like a
    // database error.
    try {
        VerbSession session;
        session.dm.tbFeriados->open();
        const int n = registry::generateHolidays(session.dm, year);
        out << "Feriados gerados: " << n << "\n";
        return 0;
    } catch (const db::Refusal& e) {
        return tellFailure(err, e.text());
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

int messagesVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString matricula, from, to, text;
    bool all = false;
    QStringList rest;
    // --all has no value, so it is taken out before the "--name value" pairs are read.
    for (const QString& a : args)
        if (a == QLatin1String("--all"))
            all = true;
        else
            rest << a;
    if (const QString problem = takeNamedOptions(
            "messages", rest,
            {{"--employee", &matricula}, {"--from", &from}, {"--to", &to}, {"--text", &text}});
        !problem.isEmpty())
        return tellFailure(err, problem, 2);
    // The window asks before writing for everybody; here the operator says so.
    if (all == !matricula.isEmpty())
        return tellFailure(err, QStringLiteral("messages: informe --employee MATRICULA ou --all"),
                           2);
    // Reached only when exactly one of --employee and --all was given: both make the check true ==
    // true, neither false == false. With --all the matricula stays empty.
    registry::MessageJob job;
    job.matricula = matricula;
    job.from = QDate::fromString(from, QStringLiteral("dd/MM/yyyy"));
    job.to = QDate::fromString(to, QStringLiteral("dd/MM/yyyy"));
    job.text = text;
    // Empty and malformed dates both fail here; --text may be empty.
    if (!job.from.isValid() || !job.to.isValid())
        return tellFailure(err, QStringLiteral("messages: informe --from e --to como DD/MM/AAAA"),
                           2);
    try {
        VerbSession session;
        const qint64 n = registry::writeMessages(session.dm, job);
        out << "Mensagens gravadas: " << n << "\n";
        return 0;
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

} // namespace keldo::cli

namespace keldo::cli {

// The options are optional values so that one given as empty is told apart from one not given:
// "--admission ''" clears the admission date, while no --admission leaves it as stored. The first
// word not starting with "--" is the matricula; a second such word is refused.
int employeeLegalVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString verb = QStringLiteral("employee-legal");
    QString matricula;
    std::optional<QString> cpf, pis, admission, role;
    const QList<std::pair<const char*, std::optional<QString>*>> named = {
        {"--cpf", &cpf}, {"--pis", &pis}, {"--admission", &admission}, {"--role", &role}};
    for (int i = 0; i < args.size(); ++i) {
        auto it = std::find_if(named.begin(), named.end(),
                               [&](const auto& n) { return args[i] == QLatin1String(n.first); });
        if (it != named.end()) {
            // A name as the last word has no value: "--cpf" alone ends with status 2.
            if (i + 1 >= args.size())
                return tellFailure(err,
                                   QStringLiteral("%1: falta o valor de %2").arg(verb, args[i]), 2);
            *it->second = args[++i];
        } else if (matricula.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            matricula = args[i];
        } else {
            return tellFailure(
                err, QStringLiteral("%1: argumento inesperado: %2").arg(verb, args[i]), 2);
        }
    }
    if (matricula.isEmpty())
        return tellFailure(err, QStringLiteral("%1: falta a MATRICULA").arg(verb), 2);
    try {
        VerbSession session;
        db::Database& db = session.dm.database();
        registry::EmployeeLegal legal = registry::readEmployeeLegal(db, matricula);
        // Taken before the fields change, from which options were given, not from whether the
        // values differ.
        const bool change = cpf || pis || admission || role;
        if (cpf)
            legal.cpf = registry::normalisedCpf(*cpf);
        if (pis)
            legal.pis = registry::normalisedPis(*pis);
        if (admission) {
            legal.admissao = QDate();
            if (!admission->trimmed().isEmpty()) {
                legal.admissao = QDate::fromString(*admission, QStringLiteral("dd/MM/yyyy"));
                if (!legal.admissao.isValid())
                    throw registry::LegalDataError(
                        QStringLiteral("Data de admissão inválida: \"%1\" (use DD/MM/AAAA)")
                            .arg(*admission));
            }
        }
        if (role)
            legal.cargo = role->trimmed();
        // With no option nothing is written, so the employee's existence is checked by counting
        // its rows in funciona; a count of 0 is refused as a LegalDataError.
        if (change)
            registry::saveEmployeeLegal(db, legal);
        else if (!db.scalar(QStringLiteral("SELECT count(*) FROM funciona WHERE matricula = ?"),
                            {matricula})
                      .toInt())
            throw registry::LegalDataError(
                QStringLiteral("Colaborador não cadastrado: %1").arg(matricula));
        out << "Matrícula: " << legal.matricula << "\n"
            << "CPF: " << legal.cpf << "\n"
            << "PIS: " << legal.pis << "\n"
            << "Admissão: " << legal.admissao.toString(QStringLiteral("dd/MM/yyyy")) << "\n"
            << "Cargo: " << legal.cargo << "\n";
        return 0;
    } catch (const registry::LegalDataError& e) {
        return tellFailure(err, e.text(), 2);
    } catch (const db::DbError& e) {
        return tellFailure(err, e.text());
    }
}

} // namespace keldo::cli
