/*
 * Turns the hour totals of a period into payroll lines, with the checks around them. exportPayroll
 * validates the job and loads the figure-to-event map and the justification codes. calculateHours
 * then calls back once per employee, and the callback maps each non-zero figure to an event. Every
 * refusal goes into one Refusals object instead of stopping the run, and accepted lines go into
 * the ExportFile buffer in the chosen preset. Only after the whole calculation does throwIfAny
 * run, and the file is committed only when it finds no case.
 */
#include "payroll_export.h"

#include "db/data_module.h"
#include "db/database.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

namespace keldo::exchange {
namespace {

using worktime::PayrollUnit;

// A refusal lists at most this many cases of one kind, then how many more.
constexpr int kCasesShown = 10;

// Writes value right-aligned in `width` digits, from the last position back: width 5 and 1001 give
// "01001". Digits beyond the width are dropped, so callers keep values within it.
void putNumber(char* at, int width, int value) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
}

// Year in 4 digits, month in 2: March 2031 is "203103".
QString competenciaText(const QDate& d) {
    return QStringLiteral("%1%2")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'));
}

// A CSV field, quoted when it holds the separator, a quote or a line end.
QString csvField(const QString& text) {
    // Returned as is when none of the four characters appears. Otherwise quotes are doubled and
    // the whole is wrapped: `he said "x"` becomes `"he said ""x"""`.
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The cases that refuse an export, gathered over the whole period so that
// the operator sees all of them at once.
class Refusals {
public:
    void unmapped(const QString& figure) { ++unmapped_[figure]; }
    void badMatricula(const QString& matricula) { add(badMatriculas_, matricula); }
    // Only the first event text seen for a justification code is kept; later reports of that code
    // add nothing.
    void badCodeEvent(const QString& code, const QString& event) {
        if (!badCodeEvents_.contains(code))
            badCodeEvents_.insert(code, event);
    }
    void sameNumber(const QString& a, const QString& b) {
        add(sameNumber_, QStringLiteral("\"%1\" e \"%2\"").arg(a, b));
    }
    void tooLarge(const QString& matricula, const QString& figure) {
        add(tooLarge_, QStringLiteral("%1 (%2)").arg(matricula, figure));
    }
    void negative(const QString& matricula, const QString& figure) {
        add(negative_, QStringLiteral("%1 (%2)").arg(matricula, figure));
    }

    // One line per kind, in a fixed order (unmapped figures, bad justification events, matriculas,
    // shared numbers, too large, negative), thrown together. QMap keeps figures and codes in key
    // order. With no case, it returns and the export goes on.
    void throwIfAny() const {
        QStringList lines;
        if (!unmapped_.isEmpty()) {
            QStringList figures;
            for (auto it = unmapped_.constBegin(); it != unmapped_.constEnd(); ++it)
                figures << QStringLiteral("%1 (%2 colaborador%3)")
                               .arg(it.key())
                               .arg(it.value())
                               .arg(it.value() == 1 ? QString() : QStringLiteral("es"));
            lines << QStringLiteral("Figuras sem evento da folha: %1. Cadastre o evento (ou "
                                    "marque \"não exportar\") em Configurações > Eventos da "
                                    "folha ou com keldoctl payroll-event.")
                         .arg(figures.join(QStringLiteral(", ")));
        }
        for (auto it = badCodeEvents_.constBegin(); it != badCodeEvents_.constEnd(); ++it)
            lines << QStringLiteral("A justificativa %1 tem o evento da folha \"%2\", que não é "
                                    "um número de 1 a 999.")
                         .arg(it.key(), it.value());
        list(lines, QStringLiteral("Matrículas que não cabem em 5 dígitos"), badMatriculas_);
        list(lines, QStringLiteral("Matrículas que dão o mesmo número de 5 dígitos"), sameNumber_);
        list(lines, QStringLiteral("Quantidades acima de 999:59 (ou 999 dias)"), tooLarge_);
        list(lines, QStringLiteral("Quantidades negativas"), negative_);
        if (lines.isEmpty())
            return;
        throw ExchangeError(QStringLiteral("Exportação para a folha recusada; nenhum arquivo foi "
                                           "gravado.\n") +
                            lines.join(QLatin1Char('\n')));
    }

private:
    struct Cases {
        QStringList shown;
        int count = 0;
    };
    // Every case is counted, but only the first kCasesShown are kept for the text.
    static void add(Cases& c, const QString& text) {
        if (c.count++ < kCasesShown)
            c.shown << text;
    }
    static void list(QStringList& lines, const QString& what, const Cases& c) {
        if (c.count == 0)
            return;
        QString line = what + QStringLiteral(": ") + c.shown.join(QStringLiteral(", "));
        // With 13 cases, 10 are named and " e mais 3" follows.
        if (c.count > c.shown.size())
            line += QStringLiteral(" e mais %1").arg(c.count - c.shown.size());
        lines << line + QLatin1Char('.');
    }

    QMap<QString, int> unmapped_; // figure -> employees
    QMap<QString, QString> badCodeEvents_;
    Cases badMatriculas_, sameNumber_, tooLarge_, negative_;
};

} // namespace

// The checks run in order: both dates valid, from not after to, then the given company must exist
// in empresa. The first failure throws.
void checkPayrollJob(db::TDDados& dm, const PayrollJob& job) {
    db::Database& db = dm.database();
    if (!job.from.isValid() || !job.to.isValid())
        throw ExchangeError(QStringLiteral("Período inválido: informe as datas como DD/MM/AAAA."));
    if (job.from > job.to)
        throw ExchangeError(QStringLiteral("Período inválido: o início (%1) é posterior ao fim "
                                           "(%2); nenhum arquivo foi gravado.")
                                .arg(job.from.toString(QStringLiteral("dd/MM/yyyy")),
                                     job.to.toString(QStringLiteral("dd/MM/yyyy"))));
    if (job.company &&
        db.scalar(QStringLiteral("select count(*) from empresa where codigo = ?"), {*job.company})
                .toInt() == 0)
        throw ExchangeError(QStringLiteral("Empresa %1 não cadastrada; nenhum arquivo foi gravado.")
                                .arg(*job.company));
}

std::optional<PayrollPreset> payrollPresetNamed(const QString& name) {
    if (name == QLatin1String("fixed"))
        return PayrollPreset::Fixed;
    if (name == QLatin1String("csv"))
        return PayrollPreset::Csv;
    return std::nullopt;
}

// Digits only, so signs, spaces and empty text fail here. Leading zeros are stripped but one digit
// always stays: "007" gives 7, "00000" leaves "0" and fails n < 1, "0012345" gives 12345, "123456"
// has six significant digits and fails.
std::optional<int> fixedPayrollMatricula(const QString& matricula) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(matricula).hasMatch())
        return std::nullopt;
    QStringView significant(matricula);
    while (significant.size() > 1 && significant.front() == QLatin1Char('0'))
        significant = significant.mid(1);
    if (significant.size() > payroll_fixed::kMatriculaWidth)
        return std::nullopt;
    const int n = significant.toInt();
    if (n < 1)
        return std::nullopt;
    return n;
}

QByteArray fixedPayrollLine(int matricula, const QDate& competencia, int event, PayrollUnit unit,
                            int amount) {
    using namespace payroll_fixed;
    // The line starts as all '0', so unwritten parts stay zero and days leave the minutes "00".
    // Minutes are split: 123 gives hours "002" and minutes "03"; 2 days put "002" in the hours.
    QByteArray line(kLineSize, '0');
    char* l = line.data();
    putNumber(l + kMatriculaOffset, kMatriculaWidth, matricula);
    putNumber(l + kCompetenciaOffset, 4, competencia.year());
    putNumber(l + kCompetenciaOffset + 4, 2, competencia.month());
    putNumber(l + kEventOffset, kEventWidth, event);
    if (unit == PayrollUnit::Days) {
        putNumber(l + kHoursOffset, kHoursWidth, amount);
    } else {
        putNumber(l + kHoursOffset, kHoursWidth, amount / 60);
        putNumber(l + kMinutesOffset, kMinutesWidth, amount % 60);
    }
    return line;
}

QString csvPayrollLine(const QString& matricula, const QDate& competencia, int event,
                       PayrollUnit unit, int amount) {
    // Unlike the fixed line, the matricula goes as stored, quoted only when csvField needs it.
    return QStringList{csvField(matricula), competenciaText(competencia), QString::number(event),
                       unit == PayrollUnit::Days ? QString::number(amount)
                                                 : worktime::formatMinutes(amount)}
        .join(QLatin1Char(';'));
}

QString payrollFileName(const QString& chosen, PayrollPreset preset) {
    return withDefaultExtension(chosen, preset == PayrollPreset::Fixed ? QStringLiteral(".txt")
                                                                       : QStringLiteral(".csv"));
}

QString payrollFinishedText(const PayrollResult& r) {
    return QStringLiteral("Fim da exportação para a folha !\r\rLançamentos exportados: "
                          "%1\rColaboradores: %2")
        .arg(r.lines)
        .arg(r.employees);
}

PayrollResult exportPayroll(db::TDDados& dm, const PayrollJob& job) {
    db::Database& db = dm.database();
    checkPayrollJob(dm, job);
    const worktime::PayrollEvents events = worktime::loadPayrollEvents(db);
    const QHash<QString, worktime::JustificationCode> codes =
        worktime::justificationCodesByCode(db);
    const bool fixed = job.preset == PayrollPreset::Fixed;
    // The competência is the first of to's month, whatever day `from` is: 20/02 to 19/03/2031
    // gives 203103.
    const QDate competencia(job.to.year(), job.to.month(), 1);

    PayrollResult result;
    result.fileName = payrollFileName(job.fileName, job.preset);
    ExportFile file(result.fileName);
    QByteArray& out = file.buffer();
    // Only the CSV preset starts with a header line; result.lines does not count it.
    if (!fixed) {
        appendCp1252(out, QString::fromLatin1(kPayrollCsvHeader));
        out += "\r\n";
    }

    Refusals refusals;
    // Catches two matriculas that reduce to one fixed number, such as "1001" and "01001"; the
    // first one seen is named with the later one.
    QHash<int, QString> byNumber; // fixed matricula -> the matricula it came from
    worktime::HoursJob hours;
    hours.from = job.from;
    hours.to = job.to;
    hours.company = job.company;
    hours.progress = job.progress;
    try {
        worktime::calculateHours(db, hours, [&](const worktime::EmployeeHours& e) {
            struct Line {
                int event;
                PayrollUnit unit;
                int amount;
            };
            QList<Line> lines;
            bool exported = false; // something of this employee goes to the payroll
            // A zero amount is skipped. A justification figure takes its event from its code's
            // text, and text that does not parse refuses the code. Any other figure is looked up
            // in the event map: a missing entry is refused, an entry holding no event means not
            // exported.
            for (const worktime::PayrollFigure& f : worktime::payrollFigures(e, codes)) {
                if (f.amount == 0)
                    continue;
                std::optional<int> event;
                if (f.justification) {
                    try {
                        event = worktime::parsePayrollEvent(f.event);
                    } catch (const worktime::ScheduleError&) {
                        refusals.badCodeEvent(f.name, f.event);
                        continue;
                    }
                } else {
                    const auto mapped = events.constFind(f.name);
                    if (mapped == events.constEnd()) {
                        refusals.unmapped(f.name);
                        // Set even though the figure is refused, so this employee's matricula is
                        // still checked below.
                        exported = true;
                        continue;
                    }
                    if (!*mapped)
                        continue; // "não exportar"
                    event = *mapped;
                }
                exported = true;
                // Negative amounts are refused in both presets, the upper limit only in fixed,
                // which has 3 hour digits: 999:59 is 59,999 minutes, so 60,000 is refused.
                const int limit = f.unit == PayrollUnit::Days ? payroll_fixed::kMaxDays
                                                              : payroll_fixed::kMaxMinutes;
                if (f.amount < 0)
                    refusals.negative(e.matricula, f.name);
                else if (fixed && f.amount > limit)
                    refusals.tooLarge(e.matricula, f.name);
                else
                    lines << Line{*event, f.unit, f.amount};
            }
            // An employee with nothing going to the payroll returns before the matricula checks,
            // so a matricula the fixed preset cannot hold is refused only when something of it
            // would be exported.
            if (!exported)
                return;
            std::optional<int> number;
            if (fixed) {
                number = fixedPayrollMatricula(e.matricula);
                if (!number) {
                    refusals.badMatricula(e.matricula);
                    return;
                }
                if (const auto other = byNumber.constFind(*number); other != byNumber.cend()) {
                    refusals.sameNumber(*other, e.matricula);
                    return;
                }
                // The number is claimed even if every figure of this employee was refused and no
                // line follows.
                byNumber.insert(*number, e.matricula);
            }
            if (lines.isEmpty())
                return;
            // Counts only employees that produced at least one line.
            ++result.employees;
            for (const Line& l : lines) {
                if (fixed) {
                    out += fixedPayrollLine(*number, competencia, l.event, l.unit, l.amount);
                } else {
                    appendCp1252(
                        out, csvPayrollLine(e.matricula, competencia, l.event, l.unit, l.amount));
                }
                out += "\r\n";
                ++result.lines;
            }
            // Checked once per employee, after all of that employee's lines, never in the middle
            // of them.
            file.flushIfFull();
        });
    } catch (const worktime::ScheduleError& e) {
        // A calculation error becomes an ExchangeError with the same text; refusals gathered so
        // far are dropped with it.
        throw ExchangeError(e.text());
    }
    // Refusals are thrown only after every employee is calculated and before commit, so a refused
    // export commits nothing.
    refusals.throwIfAny();
    file.commit();
    return result;
}

} // namespace keldo::exchange
