/*
 * Prints the time statement, the espelho de ponto, one group of bands per employee the hours
 * calculation yields. Each group holds a header with employer, employee and the schedules followed
 * in the period; one band per day with its marks and figures; the totals; legends; numbered notes
 * with the reasons for included and disregarded marks; and the signatures. checkStatementJob
 * checks the job and finds the employer in the constructor. run then reads punch origins,
 * schedules and histories once and fills the sink from calculateHours' per-employee callback. A
 * ScheduleError raised while running leaves as a ui::ReportError.
 */
#include "time_statement.h"

#include "db/database.h"
#include "hours_report.h"
#include "punches/punch_origin.h"
#include "registry/legal_data.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace keldo::worktime {
namespace {

using Style = ui::ReportCanvas::Style;
using punches::MarkSource;

// A mark that lies on the next date carries this amount added to its minute.
constexpr int kDayMinutes = 24 * 60;
// Width in points of the marks column, handed to every hours-column painter so headings and cells
// line up.
constexpr qreal kMarksWidth = 200;
// The widest glyph of a mark's text (a digit, "D") at the cell's 7 points
// is under this: marks are wrapped by it, so a day with many corrections
// gets more lines instead of losing its last marks.
constexpr qreal kMarkCharWidth = 4.2;
// A day a line, a month and the signatures on one landscape page.
constexpr qreal kLineHeight = 11;
constexpr qreal kTitleHeight = 18;
constexpr qreal kBlockRow = 11;
constexpr qreal kLabelWidth = 62;
constexpr qreal kNoteHeight = 10;
constexpr qreal kSignatureHeight = 46;

// Monday first, the same order as Schedule::week.
const char* const kWeekdayShort[7] = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};

// A mark as printed: the minute of the day (1440 and more on the next
// date), its letter (none for a recorded punch) and the note of its reason.
struct Mark {
    // Equal to or above 1440 when the mark lies on the next date.
    int minute = 0;
    // 'P' pre-assigned, 'I' included, 'D' disregarded, 0 for a recorded punch.
    char letter = 0;
    // The 1-based number of a Notes entry; 0 when the mark has no note.
    int note = 0;
};

// Numbers the reasons of one employee's statement: the same text is one note.
class Notes {
public:
    // Reasons are compared after trimming, and every blank reason shares one placeholder text. So
    // the reasons "erro", " erro " and "" get the numbers 1, 1 and 2.
    int number(const QString& reason) {
        const QString text = reason.trimmed().isEmpty() ? QStringLiteral("(sem motivo registrado)")
                                                        : reason.trimmed();
        const qsizetype i = texts_.indexOf(text);
        if (i >= 0)
            return int(i) + 1;
        texts_ << text;
        return int(texts_.size());
    }
    const QStringList& texts() const { return texts_; }

private:
    QStringList texts_;
};

// For example, minute 1510 with letter 'D' and note 2 prints "01:10(+1)(D2)". 'P' never shows a
// note number.
QString markText(const Mark& m) {
    QString t = formatClock(m.minute % kDayMinutes);
    if (m.minute >= kDayMinutes)
        t += QStringLiteral("(+1)");
    if (m.letter == 'P')
        t += QStringLiteral("(P)");
    else if (m.letter)
        t += QStringLiteral("(%1%2)").arg(QLatin1Char(m.letter)).arg(m.note);
    return t;
}

// The day's marks with their origin, the removed punches that would have
// belonged to it among them (those of its date, but for the early hours a
// night shift of the day before takes, and those of the next date it takes
// itself), wrapped into lines that fit the column.
QStringList markLines(const DayFigures& d, const DayFigures* previous, const QString& matricula,
                      const punches::PunchOrigins& origins,
                      const QList<punches::DisregardedPunch>& gone, Notes& notes) {
    QList<Mark> marks;
    for (const DayMark& m : d.marks) {
        Mark out{m.minute};
        if (m.preassigned) {
            out.letter = 'P';
        } else {
            // A mark keeps no letter unless its origin says it was included by the company.
            const punches::MarkOrigin o = origins.of(matricula, d.data, m.minute);
            if (o.source == MarkSource::Included) {
                out.letter = 'I';
                out.note = notes.number(o.reason);
            }
        }
        marks << out;
    }
    // The value is -1 when there is no previous day, so every removed punch of this date is kept.
    // Otherwise punches of this date up to the previous day's nextDayReach are left to that day.
    // For example, with a reach of 360, a removed punch at 300 (05:00) is printed on the previous
    // day as 1740, with "(+1)".
    const int takenByPrevious = previous ? previous->nextDayReach : -1;
    for (const punches::DisregardedPunch& g : gone) {
        if (g.day == d.data && g.minute > takenByPrevious)
            marks << Mark{g.minute, 'D', notes.number(g.reason)};
        else if (g.day == d.data.addDays(1) && g.minute <= d.nextDayReach)
            marks << Mark{g.minute + kDayMinutes, 'D', notes.number(g.reason)};
    }
    // A stable sort keeps the recorded and included marks ahead of removed ones at the same
    // minute, and each group in its own order.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Mark& a, const Mark& b) { return a.minute < b.minute; });

    // floor(200 / 4.2) gives 47 characters per line.
    const int perLine = int(std::floor(kMarksWidth / kMarkCharWidth));
    QStringList lines;
    QString line;
    for (const Mark& m : marks) {
        const QString t = markText(m);
        // A mark such as "08:00(I1)" has 9 characters. Four of them with their blanks take 39, and
        // a fifth would reach 49, so it starts a new line. A single mark longer than a line still
        // goes on an empty line.
        if (!line.isEmpty() && line.size() + 1 + t.size() > perLine) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + t;
    }
    // A day without marks still gets one empty line, so its band keeps one line of height.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

// "seg-sex 08:00-12:00 13:00-17:00 | sáb-dom folga": runs of weekdays with
// the same pairs.
QString weekText(const Schedule& s) {
    // Only adjacent days in Monday-first order are joined into a run. Equal days that are apart,
    // such as Monday and Wednesday, print as separate runs, and Sunday never joins Monday.
    QStringList runs;
    size_t i = 0;
    while (i < 7) {
        size_t j = i;
        while (j + 1 < 7 && s.week[j + 1] == s.week[i])
            ++j;
        QString days = QString::fromUtf8(kWeekdayShort[i]);
        if (j > i)
            days += QLatin1Char('-') + QString::fromUtf8(kWeekdayShort[j]);
        runs << days + QLatin1Char(' ') +
                    (s.week[i].isEmpty() ? QStringLiteral("folga") : formatPairs(s.week[i]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(" | "));
}

// One line per schedule the employee followed in the period.
QStringList schedulesText(const QList<Assignment>& history, const QHash<QString, Schedule>& all,
                          const QDate& from, const QDate& to) {
    // Relies on `history` being in date order. A line is skipped when the next line starts on or
    // before `from`, or when it starts after `to`. For example, ADM from 01/01 and NOT from 10/03,
    // for March, prints both lines. A code missing from `all` prints the code alone.
    QStringList out;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const Assignment& a = history[i];
        const bool endsBefore = i + 1 < history.size() && history[i + 1].validFrom <= from;
        if (endsBefore || a.validFrom > to)
            continue;
        QString line = a.codigo;
        auto it = all.constFind(a.codigo);
        if (it != all.constEnd()) {
            const Schedule& s = *it;
            if (!s.descricao.isEmpty())
                line += QStringLiteral(" - ") + s.descricao;
            line += QStringLiteral(" (desde %1): ").arg(a.validFrom.toString("dd/MM/yyyy"));
            line += s.kind == ScheduleKind::Cycle ? QStringLiteral("escala de %1 dias, %2")
                                                        .arg(s.cycle.size())
                                                        .arg(formatCycle(s.cycle))
                                                  : weekText(s);
            if (s.preassignedBreak)
                line += QStringLiteral("; intervalo pré-assinalado");
            if (s.hourBankMonths > 0)
                line += QStringLiteral("; banco de horas de %1 meses").arg(s.hourBankMonths);
        }
        out << line;
    }
    if (out.isEmpty())
        out << QStringLiteral("sem horário em vigor no período");
    return out;
}

// The figures of the statement: those of the hours report, the hour bank
// only where a schedule of the employee keeps one.
QList<HoursColumn> columnsFor(const EmployeeHours& e) {
    // The bank and balance columns appear for the whole period as soon as any single day keeps an
    // hour bank.
    const bool bank =
        std::any_of(e.days.begin(), e.days.end(), [](const DayFigures& d) { return d.hourBank; });
    QList<HoursColumn> cols;
    for (const HoursColumn& c : hoursColumns(ratesInUse(e.days)))
        if (bank || (c.kind != HoursColumn::Banco && c.kind != HoursColumn::Saldo))
            cols << c;
    return cols;
}

struct Person {
    QString nome, matricula, cpf, admissao, cargo;
    QStringList schedules;
};

ui::Band headerBand(const Person& p, const StatementEmployer& employer,
                    const QList<HoursColumn>& cols, const QDate& from, const QDate& to) {
    // The header stacks the title, five data rows, one row per schedule line, and the column
    // headings. With two schedule lines, schedulesTop = 22 + 55 + 2 = 79 and headingTop = 79 + 22
    // + 4 = 105.
    const qreal blockTop = kTitleHeight + 4;
    const qreal schedulesTop = blockTop + 5 * kBlockRow + 2;
    const qreal headingTop = schedulesTop + p.schedules.size() * kBlockRow + 4;
    ui::Band b;
    b.height = headingTop + kHoursHeadingHeight + 3;
    // The band is painted after this function returns, so the lambda copies everything it uses.
    // Page number and print time come from `page` at paint time.
    b.paint = [=](ui::ReportCanvas& c, const QRectF& r, const ui::PageState& page) {
        const qreal x = r.left(), w = r.width();
        c.text(QRectF(x, r.top(), w * 0.6, kTitleHeight),
               QStringLiteral("ESPELHO DE PONTO - Período: %1 a %2")
                   .arg(from.toString(QStringLiteral("dd/MM/yyyy")),
                        to.toString(QStringLiteral("dd/MM/yyyy"))),
               Style{11, true});
        c.text(QRectF(x + w * 0.6, r.top(), w * 0.4, kTitleHeight),
               QStringLiteral("Emissão: %1    Página: %2")
                   .arg(page.printed.toString(QStringLiteral("dd/MM/yyyy hh:mm")))
                   .arg(page.number),
               Style{8, false, Qt::AlignRight | Qt::AlignVCenter});
        c.line({x, r.top() + kTitleHeight + 1}, {x + w, r.top() + kTitleHeight + 1});

        // The employer fills the left half and the employee the right half; schedule lines span
        // the full width below them.
        const qreal half = w * 0.5;
        const auto pair = [&](qreal left, qreal width, qreal y, const char* name,
                              const QString& text) {
            c.text(QRectF(left, y, kLabelWidth, kBlockRow), QString::fromUtf8(name),
                   Style{8, true});
            c.text(QRectF(left + kLabelWidth, y, width - kLabelWidth - 4, kBlockRow), text,
                   Style{8});
        };
        const auto row = [&](int n) { return r.top() + blockTop + n * kBlockRow; };
        pair(x, half, row(0), "Empregador:", employer.nome);
        pair(x, half, row(1), "CNPJ:", registry::formatCnpj(employer.cnpj));
        pair(x, half, row(2), "Endereço:", employer.endereco);
        pair(x, half, row(3), "Cidade:", employer.cidade);
        pair(x + half, half, row(0), "Colaborador:", p.nome);
        pair(x + half, half, row(1), "Matrícula:", p.matricula);
        pair(x + half, half, row(2), "CPF:", p.cpf);
        pair(x + half, half, row(3), "Admissão:", p.admissao);
        pair(x + half, half, row(4), "Cargo:", p.cargo);
        // Only the first schedule line carries the label, so the others line up under it.
        for (qsizetype i = 0; i < p.schedules.size(); ++i)
            pair(x, w, r.top() + schedulesTop + i * kBlockRow, i == 0 ? "Horário:" : "",
                 p.schedules[i]);
        paintHoursHeadings(c, cols, QRectF(x, r.top() + headingTop, w, kHoursHeadingHeight),
                           kMarksWidth);
    };
    return b;
}

ui::Band dayBand(const DayFigures& d, const QStringList& marks, const QList<HoursColumn>& cols) {
    ui::Band b;
    // One line of height per wrapped marks line. The other cells are painted only on the first
    // line.
    b.height = marks.size() * kLineHeight;
    b.paint = [d, marks, cols](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
        const QRectF first(r.left(), r.top(), r.width(), kLineHeight);
        paintHoursCells(
            c, cols, first, kMarksWidth,
            [&](const HoursColumn& col) {
                // The marks cell is left blank here and drawn below, line by line, so the wrapped
                // lines can grow past one row.
                return col.kind == HoursColumn::Marcacoes ? QString() : col.dayCell(d);
            },
            false);
        const QList<QRectF> boxes = hoursColumnBoxes(cols, first, kMarksWidth);
        for (qsizetype i = 0; i < cols.size(); ++i) {
            if (cols[i].kind != HoursColumn::Marcacoes)
                continue;
            for (qsizetype l = 0; l < marks.size(); ++l)
                c.text(boxes[i].translated(0, l * kLineHeight).adjusted(0, 0, -2, 0), marks[l],
                       Style{7});
        }
        c.line({r.left(), r.bottom()}, {r.right(), r.bottom()}, Qt::DotLine);
    };
    return b;
}

ui::Band totalsBand(const DayTotals& t, const QList<HoursColumn>& cols) {
    ui::Band b;
    // The height covers the totals line, the "DSR perdidos" line and 4 points of spacing, 1 of
    // them above the rule.
    b.height = 2 * kLineHeight + 4;
    b.paint = [t, cols](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
        const QRectF line(r.left(), r.top() + 2, r.width(), kLineHeight);
        paintHoursCells(
            c, cols, line, kMarksWidth, [&](const HoursColumn& col) { return col.totalCell(t); },
            true);
        c.line({r.left(), r.top() + 1}, {r.right(), r.top() + 1});
        c.text(QRectF(r.left(), line.bottom(), r.width(), kLineHeight),
               QStringLiteral("DSR perdidos: %1").arg(t.dsrPerdidos), Style{7, true});
    };
    return b;
}

ui::Band textBand(const QString& text, bool bold = false) {
    ui::Band b;
    b.height = kNoteHeight;
    b.paint = [text, bold](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
        c.text(r, text, Style{7, bold});
    };
    return b;
}

ui::Band signatureBand(const QString& employer, const QString& employee) {
    ui::Band b;
    b.height = kSignatureHeight;
    b.paint = [employer, employee](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
        // The signature line sits 22 points above the band's bottom, with the name and then the
        // role in two 10-point rows under it.
        const qreal y = r.bottom() - 22;
        const qreal w = r.width() * 0.4;
        const struct {
            qreal left;
            QString name, role;
        } sides[] = {{r.left() + r.width() * 0.05, employer, QStringLiteral("Empregador")},
                     {r.right() - r.width() * 0.05 - w, employee, QStringLiteral("Colaborador")}};
        for (const auto& s : sides) {
            c.line({s.left, y}, {s.left + w, y});
            c.text(QRectF(s.left, y + 2, w, 10), s.name, Style{8, false, Qt::AlignCenter});
            c.text(QRectF(s.left, y + 12, w, 10), s.role, Style{7, false, Qt::AlignCenter});
        }
    };
    return b;
}

// The query's error is checked after next(), which is where it can appear, and `found` is taken
// first. The employer CNPJ comes from the Cgc column through employerCnpj. A missing company or an
// invalid CNPJ is refused as a ScheduleError naming the company.
StatementEmployer readEmployer(db::Database& db, int codigo) {
    QSqlQuery q =
        db.exec(QStringLiteral("select nome, Cgc, Endereco, Cidade from empresa where codigo = ?"),
                {codigo});
    const bool found = q.next();
    if (q.lastError().isValid())
        db.raise(q.lastError());
    if (!found)
        throw ScheduleError(QStringLiteral("Empresa %1 não cadastrada.").arg(codigo));
    StatementEmployer e;
    e.codigo = codigo;
    e.nome = q.value(0).toString();
    const QString cgc = q.value(1).toString().trimmed();
    e.cnpj = registry::employerCnpj(cgc);
    e.endereco = q.value(2).toString();
    e.cidade = q.value(3).toString();
    if (!registry::validCnpj(e.cnpj))
        throw ScheduleError(
            QStringLiteral("A empresa %1 (%2) não tem um CNPJ válido no C. G. C. (\"%3\"): o "
                           "espelho de ponto precisa do CNPJ do empregador. Corrija-o em "
                           "Cadastro → Empresas.")
                .arg(codigo)
                .arg(e.nome, cgc));
    return e;
}

} // namespace

// The order of checks is: the period, as the hours statement checks it; then the employee or the
// company. When both are given, the employee must belong to that company. Returns the employer the
// statement prints.
StatementEmployer checkStatementJob(db::Database& db, const StatementJob& job) {
    // The period's texts are those of the hours statement.
    checkHoursJob(db, HoursJob{QString(), job.from, job.to, {}, {}});
    if (job.matricula.isEmpty() && !job.company)
        throw ScheduleError(QStringLiteral("Informe o colaborador ou a empresa."));
    if (job.matricula.isEmpty()) {
        StatementEmployer e = readEmployer(db, *job.company);
        // A company with no employees is refused, so the statement never comes out empty.
        if (db.scalar(QStringLiteral("select count(*) from funciona where empresa = ?"),
                      {*job.company})
                .toInt() == 0)
            throw ScheduleError(QStringLiteral("A empresa %1 (%2) não tem colaboradores.")
                                    .arg(e.codigo)
                                    .arg(e.nome));
        return e;
    }
    QSqlQuery q = db.exec(QStringLiteral("select empresa from funciona where matricula = ?"),
                          {job.matricula});
    const bool found = q.next();
    const QVariant company = found ? q.value(0) : QVariant();
    if (q.lastError().isValid())
        db.raise(q.lastError());
    if (!found)
        throw ScheduleError(
            QStringLiteral("Colaborador \"%1\" não cadastrado.").arg(job.matricula));
    bool numeric = false;
    // The empresa column is read as text and trimmed. A null or non-integer value is refused,
    // since the statement needs an employer.
    const int code = company.toString().trimmed().toInt(&numeric);
    if (company.isNull() || !numeric)
        throw ScheduleError(QStringLiteral("O colaborador \"%1\" não está ligado a uma empresa: o "
                                           "espelho de ponto precisa do empregador.")
                                .arg(job.matricula));
    if (job.company && *job.company != code)
        throw ScheduleError(QStringLiteral("O colaborador \"%1\" não é da empresa %2.")
                                .arg(job.matricula)
                                .arg(*job.company));
    return readEmployer(db, code);
}

// employer_ is built from db_ and job_, so it depends on both being declared before it, because
// members are initialized in declaration order. A bad job therefore throws from the constructor,
// before run.
TimeStatement::TimeStatement(db::Database& db, StatementJob job)
    : db_(db), job_(std::move(job)), employer_(checkStatementJob(db_, job_)) {}

void TimeStatement::run(ui::ReportSink& sink) const {
    // A mark of the period's last day may lie on the next date.
    const punches::PunchOrigins origins = punches::PunchOrigins::read(
        db_, job_.from, job_.to.addDays(1), std::nullopt, job_.matricula);
    QHash<QString, Schedule> schedules;
    for (Schedule& s : loadSchedules(db_))
        schedules.insert(s.codigo, std::move(s));
    // Grouped by matricula; loadAssignments gives each employee's lines in date order, which
    // schedulesText relies on.
    QHash<QString, QList<Assignment>> histories;
    for (Assignment& a : loadAssignments(db_, job_.matricula))
        histories[a.matricula] << std::move(a);

    HoursJob hours;
    hours.matricula = job_.matricula;
    hours.company = job_.company;
    hours.from = job_.from;
    hours.to = job_.to;
    // Only ScheduleError is converted; database errors and other exceptions pass through
    // unchanged.
    try {
        calculateHours(db_, hours, [&](const EmployeeHours& e) {
            const registry::EmployeeLegal legal = registry::readEmployeeLegal(db_, e.matricula);
            Person p;
            p.nome = e.nome;
            p.matricula = e.matricula;
            p.cpf = legal.cpf.isEmpty() ? QStringLiteral("não informado")
                                        : registry::formatCpf(legal.cpf);
            p.admissao = legal.admissao.isValid()
                             ? legal.admissao.toString(QStringLiteral("dd/MM/yyyy"))
                             : QStringLiteral("não informada");
            p.cargo = legal.cargo;
            p.schedules =
                schedulesText(histories.value(e.matricula), schedules, job_.from, job_.to);

            const QList<HoursColumn> cols = columnsFor(e);
            sink.group(headerBand(p, employer_, cols, job_.from, job_.to), true);
            const QList<punches::DisregardedPunch> gone = origins.disregarded(e.matricula);
            // Notes and their numbering start afresh for each employee.
            Notes notes;
            // Points into e.days, which outlives the loop, so markLines can see how far the
            // previous night shift reaches.
            const DayFigures* previous = nullptr;
            for (const DayFigures& d : e.days) {
                sink.detail(
                    dayBand(d, markLines(d, previous, e.matricula, origins, gone, notes), cols));
                previous = &d;
            }
            sink.detail(totalsBand(e.totals, cols));

            sink.detail(
                textBand(QStringLiteral("Marcações: sem letra, registrada no relógio; "
                                        "(I) incluída pela empresa; (P) pré-assinalada, "
                                        "intervalo do horário; (D) desconsiderada pela "
                                        "empresa, fora do cálculo; (+1) no dia seguinte.")));
            sink.detail(textBand(QStringLiteral("O número junto à letra remete à nota com o "
                                                "motivo. Trabalhado: duração da jornada, com a "
                                                "redução da hora noturna (52 minutos e 30 "
                                                "segundos) onde o horário a prevê.")));
            // The notes heading and list appear only when some mark cited a reason.
            if (!notes.texts().isEmpty()) {
                sink.detail(textBand(QStringLiteral("Notas:"), true));
                for (qsizetype i = 0; i < notes.texts().size(); ++i)
                    sink.detail(
                        textBand(QStringLiteral("(%1) %2").arg(i + 1).arg(notes.texts()[i])));
            }
            sink.detail(signatureBand(employer_.nome, e.nome));
        });
    } catch (const ScheduleError& e) {
        throw ui::ReportError(e.text());
    }
}

} // namespace keldo::worktime
