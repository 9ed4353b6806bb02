/*
 * Turns the per-employee figures of calculateHours into report bands and into cell texts shared
 * with other callers. HoursReport::run streams each employee as it arrives. For each one it sends
 * a group band with the header block and column headings, then one detail band per day, then a
 * totals band. Every band is laid out by the same hoursColumns list. hoursColumnBoxes splits a
 * line's width among those columns, and paintHoursHeadings and paintHoursCells draw into those
 * boxes. HoursColumn maps each column kind to its title, its day or total text, and its minutes.
 */
#include "hours_report.h"

#include "db/database.h"
#include "punches/weekdays.h"

#include <QHash>
#include <QSqlQuery>

namespace keldo::worktime {
namespace {

constexpr int kDayMinutes = 24 * 60;

// The statement's columns in points: the fixed ones, then the figures
// (at most kFigureWidth each) sharing what is left but kMinFlagsWidth, the
// flags taking the rest.
constexpr qreal kDataWidth = 46;
// The Dia column has a fixed width. Only the marks width is passed in, so a caller can give the
// marks more room.
constexpr qreal kDiaWidth = 38;
constexpr qreal kFigureWidth = 44;
constexpr qreal kMinFlagsWidth = 80;
constexpr qreal kLineHeight = kHoursLineHeight;
// Half the two-row heading height, giving 9 points per row, with "Extra" on one row and its rate
// on the next.
constexpr qreal kHeadingRow = kHoursHeadingHeight / 2;
constexpr qreal kBlockRow = 11;
constexpr qreal kFooterHeight = 40;
constexpr qreal kTextPoints = 7;
constexpr qreal kHeadingPoints = 6;

struct Company {
    QString nome, cgc, endereco, cidade;
};

// Every figure kind falls to the default branch. So Previsto through Saldo, Extra included, all
// get the same shared figure width.
qreal widthOf(const HoursColumn& c, qreal figure, qreal flags, qreal marks) {
    switch (c.kind) {
    case HoursColumn::Data:
        return kDataWidth;
    case HoursColumn::Dia:
        return kDiaWidth;
    case HoursColumn::Marcacoes:
        return marks;
    case HoursColumn::Ocorrencias:
        return flags;
    default:
        return figure;
    }
}

// Figures are right-aligned and vertically centred. Other columns keep the Style's default
// alignment.
ui::ReportCanvas::Style cellStyle(const HoursColumn& c, bool bold) {
    if (c.isFigure())
        return {kTextPoints, bold, Qt::AlignRight | Qt::AlignVCenter};
    return {kTextPoints, bold};
}

// A little air between a right-aligned figure and the flags after it.
QRectF inner(const QRectF& box, const HoursColumn& c) {
    if (c.isFigure())
        return box.adjusted(0, 0, -3, 0);
    if (c.kind == HoursColumn::Ocorrencias)
        return box.adjusted(5, 0, 0, 0);
    return box.adjusted(0, 0, -2, 0);
}

// Collects the distinct schedule codes in the order of their first day. A period with no coded day
// shows "sem horário".
QString schedulesOf(const EmployeeHours& e) {
    QStringList codes;
    for (const DayFigures& d : e.days)
        if (!d.codigo.isEmpty() && !codes.contains(d.codigo))
            codes << d.codigo;
    return codes.isEmpty() ? QStringLiteral("sem horário") : codes.join(QStringLiteral(", "));
}

ui::Band employeeBand(const EmployeeHours& e, const Company& company,
                      const QList<HoursColumn>& cols, const QDate& from, const QDate& to) {
    using Style = ui::ReportCanvas::Style;
    // The block starts below a 14-point date row, a rule at 16 and an 18-point title, which comes
    // to 36. The headings start at 36 + 4 × 11 + 6 = 86, and the band is 86 + 18 + 3 = 107 points
    // high.
    const qreal blockTop = 14 + 4 + 18;
    const qreal headingTop = blockTop + 4 * kBlockRow + 6;
    ui::Band b;
    b.height = headingTop + 2 * kHeadingRow + 3;
    const QString schedules = schedulesOf(e);
    // The lambda captures by copy, so the band can still be painted after this function returns
    // and its arguments are gone.
    b.paint = [=](ui::ReportCanvas& c, const QRectF& r, const ui::PageState& page) {
        const qreal x = r.left(), w = r.width();
        const Style right{8, false, Qt::AlignRight | Qt::AlignVCenter};
        c.text(QRectF(x, r.top(), w - 80, 14),
               page.printed.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), right);
        c.text(QRectF(x + w - 75, r.top(), 75, 14), QStringLiteral("Página:  %1").arg(page.number),
               right);
        c.line({x, r.top() + 16}, {x + w, r.top() + 16});
        c.text(QRectF(x, r.top() + 18, w, 18),
               QStringLiteral("A P U R A Ç Ã O  D E  H O R A S - Período: %1 à %2")
                   .arg(from.toString(QStringLiteral("dd/MM/yyyy")),
                        to.toString(QStringLiteral("dd/MM/yyyy"))),
               Style{11, true});
        const qreal half = w * 0.5;
        // Each label takes 60 points, and its value fills the rest of its half, less 4 points of
        // gap.
        const auto pair = [&](qreal left, int row, const char* name, const QString& text) {
            const qreal y = r.top() + blockTop + row * kBlockRow;
            c.text(QRectF(left, y, 60, kBlockRow), QString::fromUtf8(name), Style{8, true});
            c.text(QRectF(left + 60, y, half - 64, kBlockRow), text, Style{8});
        };
        pair(x, 0, "Nome:", e.nome);
        pair(x, 1, "Matrícula:", e.matricula);
        pair(x, 2, "Horário:", schedules);
        pair(x + half, 0, "Empresa:", company.nome);
        pair(x + half, 1, "C. G. C. :", company.cgc);
        pair(x + half, 2, "Endereço:", company.endereco);
        pair(x + half, 3, "Cidade:", company.cidade);

        paintHoursHeadings(c, cols, QRectF(x, r.top() + headingTop, w, 2 * kHeadingRow),
                           kHoursMarksWidth);
    };
    return b;
}

ui::Band dayBand(const DayFigures& d, const QList<HoursColumn>& cols) {
    ui::Band b;
    b.height = kLineHeight;
    // d and cols are copied into the lambda for the same reason as in employeeBand: painting
    // happens later, in the sink.
    b.paint = [d, cols](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
        paintHoursCells(
            c, cols, r, kHoursMarksWidth, [&](const HoursColumn& col) { return col.dayCell(d); },
            false);
        c.line({r.left(), r.bottom()}, {r.right(), r.bottom()}, Qt::DotLine);
    };
    return b;
}

ui::Band totalsBand(const DayTotals& t, const QList<HoursColumn>& cols) {
    ui::Band b;
    // The band is 4 points taller than a day line. The rule sits at top + 1 and the cells start at
    // top + 2.
    b.height = kLineHeight + 4;
    b.paint = [t, cols](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
        const QRectF line(r.left(), r.top() + 2, r.width(), kLineHeight);
        paintHoursCells(
            c, cols, line, kHoursMarksWidth,
            [&](const HoursColumn& col) { return col.totalCell(t); }, true);
        c.line({r.left(), r.top() + 1}, {r.right(), r.top() + 1});
    };
    return b;
}

void raiseIfFailed(db::Database& db, const QSqlQuery& q) {
    if (q.lastError().isValid())
        db.raise(q.lastError());
}

} // namespace

// Marks are joined by spaces. For example, a mark at minute 1500 is at or past 1440, so "(+1)" is
// added, and a pre-assigned mark also gets "*".
QString marksText(const QList<DayMark>& marks) {
    QStringList out;
    for (const DayMark& m : marks) {
        QString t = formatClock(m.minute);
        if (m.minute >= kDayMinutes)
            t += QStringLiteral("(+1)");
        if (m.preassigned)
            t += QLatin1Char('*');
        out << t;
    }
    return out.join(QLatin1Char(' '));
}

QString dayText(const DayFigures& day) {
    return punches::dayLabel(day.data, day.kind == DayKind::Holiday);
}

// Each entry of flagDays shows the flag text followed by its count, joined by ", " in the hash's
// iteration order.
QString flagDaysText(const DayTotals& totals) {
    QStringList out;
    for (auto it = totals.flagDays.constBegin(); it != totals.flagDays.constEnd(); ++it)
        out << QStringLiteral("%1 %2").arg(flagsText(it.key())).arg(it.value());
    return out.join(QStringLiteral(", "));
}

QString HoursColumn::title() const {
    switch (kind) {
    case Data:
        return QStringLiteral("Data");
    case Dia:
        return QStringLiteral("Dia");
    case Marcacoes:
        return QStringLiteral("Marcações");
    case Previsto:
        return QStringLiteral("Previsto");
    case Trabalhado:
        return QStringLiteral("Trabalhado");
    case Noturno:
        return QStringLiteral("Noturno");
    case Extra:
        return QStringLiteral("Extra %1%").arg(rate);
    case Atraso:
        return QStringLiteral("Atraso");
    case Falta:
        return QStringLiteral("Falta");
    case Abono:
        return QStringLiteral("Abono");
    case Banco:
        return QStringLiteral("Banco");
    case Saldo:
        return QStringLiteral("Saldo");
    case Ocorrencias:
        break;
    }
    // Ocorrencias breaks out to this final return, which also covers any value outside the enum.
    return QStringLiteral("Ocorrências");
}

int HoursColumn::minutes(const DayFigures& d) const {
    switch (kind) {
    case Previsto:
        return d.previsto;
    case Trabalhado:
        return d.trabalhado;
    case Noturno:
        return d.noturno;
    case Extra:
        // An Extra column reads its own rate from the extras map. A rate missing from that day
        // gives 0.
        return d.extras.value(rate);
    case Atraso:
        return d.atraso;
    case Falta:
        return d.falta;
    case Abono:
        return d.abono;
    case Banco:
        return d.banco;
    case Saldo:
        return d.saldo;
    default:
        return 0;
    }
}

int HoursColumn::minutes(const DayTotals& t) const {
    switch (kind) {
    case Previsto:
        return t.previsto;
    case Trabalhado:
        return t.trabalhado;
    case Noturno:
        return t.noturno;
    case Extra:
        return t.extras.value(rate);
    case Atraso:
        return t.atraso;
    case Falta:
        return t.falta;
    case Abono:
        return t.abono;
    case Banco:
        return t.banco;
    case Saldo:
        return t.saldo;
    default:
        return 0;
    }
}

QString HoursColumn::dayCell(const DayFigures& d) const {
    switch (kind) {
    case Data:
        return d.data.toString(QStringLiteral("dd/MM/yyyy"));
    case Dia:
        return dayText(d);
    case Marcacoes:
        return marksText(d.marks);
    // Flags come first and the justification follows after ", ". Either part alone is shown
    // without the separator.
    case Ocorrencias: {
        // The justifications' codes beside the flags: what excused the day.
        const QString flags = flagsText(d.flags);
        if (d.justificativa.isEmpty())
            return flags;
        return flags.isEmpty() ? d.justificativa : flags + QStringLiteral(", ") + d.justificativa;
    }
    default: {
        const int m = minutes(d);
        // A zero figure gives an empty string, and paintHoursCells then paints nothing in that
        // cell.
        return m == 0 ? QString() : formatMinutes(m);
    }
    }
}

QString HoursColumn::totalCell(const DayTotals& t) const {
    switch (kind) {
    case Data:
        return QStringLiteral("Total");
    case Dia:
        return t.dias == 1 ? QStringLiteral("1 dia") : QStringLiteral("%1 dias").arg(t.dias);
    case Marcacoes:
        return {};
    case Ocorrencias:
        return flagDaysText(t);
    default:
        // Unlike dayCell, a zero total is still formatted, so every total line shows each figure.
        return formatMinutes(minutes(t));
    }
}

// The order is fixed: the six leading columns, one Extra per rate in the order given, then six
// more. For example, rates {50, 100} give 14 columns.
QList<HoursColumn> hoursColumns(const QList<int>& rates) {
    QList<HoursColumn> cols{{HoursColumn::Data},       {HoursColumn::Dia},
                            {HoursColumn::Marcacoes},  {HoursColumn::Previsto},
                            {HoursColumn::Trabalhado}, {HoursColumn::Noturno}};
    for (int r : rates)
        cols << HoursColumn{HoursColumn::Extra, r};
    cols << HoursColumn{HoursColumn::Atraso} << HoursColumn{HoursColumn::Falta}
         << HoursColumn{HoursColumn::Abono} << HoursColumn{HoursColumn::Banco}
         << HoursColumn{HoursColumn::Saldo} << HoursColumn{HoursColumn::Ocorrencias};
    return cols;
}

QList<QRectF> hoursColumnBoxes(const QList<HoursColumn>& cols, const QRectF& r, qreal marksWidth) {
    // Data, Dia and the marks take fixed widths. Every figure column then gets the same width,
    // capped at kFigureWidth, and Ocorrências takes whatever remains.
    const qreal fixed = kDataWidth + kDiaWidth + marksWidth;
    qreal figures = 0;
    for (const HoursColumn& c : cols)
        figures += c.isFigure() ? 1 : 0;
    // Example: width 700 and marks 114 give fixed = 198. Nine figures get min(44, (700 − 198 − 80)
    // / 9) = 44 each, which leaves 106 for the flags. Ten figures get 42.2 each, which leaves
    // exactly 80.
    const qreal figure =
        figures > 0 ? std::min(kFigureWidth, (r.width() - fixed - kMinFlagsWidth) / figures) : 0;
    const qreal flags = r.width() - fixed - figures * figure;
    QList<QRectF> boxes;
    qreal x = r.left();
    for (const HoursColumn& c : cols) {
        const qreal w = widthOf(c, figure, flags, marksWidth);
        // Each box is clipped at the line's right edge, but x still advances by the full width, so
        // columns never shift left.
        boxes << QRectF(x, r.top(), std::min(w, r.right() - x), r.height());
        x += w;
    }
    return boxes;
}

void paintHoursHeadings(ui::ReportCanvas& c, const QList<HoursColumn>& cols, const QRectF& heading,
                        qreal marksWidth) {
    // Two rows: the rate of an Extra column goes under its name.
    c.line(heading.topLeft(), heading.topRight());
    const QList<QRectF> boxes = hoursColumnBoxes(cols, heading, marksWidth);
    for (qsizetype i = 0; i < cols.size(); ++i) {
        ui::ReportCanvas::Style style = cellStyle(cols[i], true);
        style.points = kHeadingPoints;
        // A heading may run up to the next column's edge.
        const QRectF box =
            cols[i].isFigure() ? boxes[i].adjusted(0, 0, -1, 0) : inner(boxes[i], cols[i]);
        if (cols[i].kind == HoursColumn::Extra) {
            c.text(QRectF(box.left(), box.top(), box.width(), kHeadingRow), QStringLiteral("Extra"),
                   style);
            c.text(QRectF(box.left(), box.top() + kHeadingRow, box.width(), kHeadingRow),
                   QStringLiteral("%1%").arg(cols[i].rate), style);
        } else {
            c.text(box, cols[i].title(), style);
        }
    }
    c.line(heading.bottomLeft(), heading.bottomRight());
}

void paintHoursCells(ui::ReportCanvas& c, const QList<HoursColumn>& cols, const QRectF& line,
                     qreal marksWidth, const std::function<QString(const HoursColumn&)>& text,
                     bool bold) {
    const QList<QRectF> boxes = hoursColumnBoxes(cols, line, marksWidth);
    for (qsizetype i = 0; i < cols.size(); ++i) {
        const QString t = text(cols[i]);
        if (!t.isEmpty())
            c.text(inner(boxes[i], cols[i]), t, cellStyle(cols[i], bold));
    }
}

// Performs these checks before any page is produced. An empty matricula means all employees, so
// only a given matricula is looked up.
void checkHoursJob(db::Database& db, const HoursJob& job) {
    if (!job.from.isValid() || !job.to.isValid())
        throw ScheduleError(QStringLiteral("Período inválido: informe as datas como DD/MM/AAAA."));
    if (job.from > job.to)
        throw ScheduleError(
            QStringLiteral("Período inválido: a data inicial é posterior à data final."));
    if (!job.matricula.isEmpty() &&
        db.scalar(QStringLiteral("select count(*) from funciona where matricula = ?"),
                  {job.matricula})
                .toInt() == 0)
        throw ScheduleError(
            QStringLiteral("Colaborador \"%1\" não cadastrado.").arg(job.matricula));
}

// Constructing the report runs the checks, so a bad job fails here rather than later during run.
HoursReport::HoursReport(db::Database& db, HoursJob job) : db_(db), job_(std::move(job)) {
    checkHoursJob(db_, job_);
}

ui::Band HoursReport::pageFooter() const {
    ui::Band b;
    b.height = kFooterHeight;
    b.paint = [](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
        // The legend and the signature text both sit 16 points above the footer's bottom. The
        // dashed signature rule runs from 55% of the width to the right edge.
        const qreal y = r.top() + r.height() - 16;
        c.text(QRectF(r.left(), y + 2, r.width() * 0.5, 12),
               QStringLiteral("Marcações: * pré-assinalada, (+1) no dia seguinte."), {6.5, false});
        const qreal left = r.left() + r.width() * 0.55;
        c.line({left, y}, {r.right(), y}, Qt::DashLine);
        c.text(QRectF(left, y + 2, r.right() - left, 12), QStringLiteral("Assinatura"),
               {8, false, Qt::AlignCenter});
    };
    return b;
}

void HoursReport::run(ui::ReportSink& sink) const {
    QHash<int, Company> companies;
    // Looks up the employee's empresa on each call, then caches the company rows by code. A null
    // or empty empresa gives an empty Company without caching. A code with no empresa row is
    // cached as an empty Company.
    const auto companyOf = [&](const QString& matricula) -> Company {
        QSqlQuery q = db_.exec(QStringLiteral("select empresa from funciona where matricula = ?"),
                               {matricula});
        const QVariant code = q.next() ? q.value(0) : QVariant();
        raiseIfFailed(db_, q);
        if (code.isNull() || code.toString().isEmpty())
            return {};
        const int key = code.toInt();
        if (auto it = companies.constFind(key); it != companies.constEnd())
            return *it;
        Company found;
        QSqlQuery e = db_.exec(
            QStringLiteral("select nome, Cgc, Endereco, Cidade from empresa where codigo = ?"),
            {key});
        if (e.next())
            found = {e.value(0).toString(), e.value(1).toString(), e.value(2).toString(),
                     e.value(3).toString()};
        raiseIfFailed(db_, e);
        companies.insert(key, found);
        return found;
    };
    // Only ScheduleError is converted, into ui::ReportError with the same text. Database errors
    // raised through db_.raise pass through unchanged.
    try {
        calculateHours(db_, job_, [&](const EmployeeHours& e) {
            // Each employee gets columns for just the extra rates that appear in their own days,
            // so two employees' pages can differ in column count.
            const QList<HoursColumn> cols = hoursColumns(ratesInUse(e.days));
            sink.group(employeeBand(e, companyOf(e.matricula), cols, job_.from, job_.to), true);
            for (const DayFigures& d : e.days)
                sink.detail(dayBand(d, cols));
            sink.detail(totalsBand(e.totals, cols));
        });
    } catch (const ScheduleError& e) {
        throw ui::ReportError(e.text());
    }
}

} // namespace keldo::worktime
