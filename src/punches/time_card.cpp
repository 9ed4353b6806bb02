/*
 * Builds the printed time cards. readTimeCards reads all employees or one, the holidays of the
 * period and each company once. Then, per employee, it reads the registro punches of from..to and
 * turns every date into a date, a day label and the punch columns. TimeCardReport parses the
 * period text when it is constructed; run() gives each employee a group band with the card
 * heading, then one line band per day. The footer band puts a signature line on each page. Punch
 * times come as QTime, QDateTime or text and are reduced to HH:mm.
 */
#include "time_card.h"

#include "db/data_module.h"
#include "db/database.h"
#include "weekdays.h"

#include <QHash>
#include <QSet>
#include <QTime>
#include <optional>

namespace keldo::punches {
namespace {

// The card's columns, in points from the left of the body: date, label, and
// the six punch columns sharing what is left.
constexpr qreal kDateWidth = 80;
constexpr qreal kDayWidth = 70;
// Height of one day line; each date of the period gives one band of this height.
constexpr qreal kLineHeight = 15;
// Rows of the three-line column heading: the journey title, "Horário Normal" and the column names.
constexpr qreal kHeadingRow = 13;
// Rows of the name and company block; the company half uses four of them.
constexpr qreal kBlockRow = 12;
// Footer height; the signature rule sits 16 points above its bottom.
constexpr qreal kFooterHeight = 44;

// Returns HH:mm, or empty for a null value or an invalid time. Text is trimmed and cut to five
// characters, e.g. "08:30:15" gives "08:30".
QString minuteText(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QTime || v.metaType().id() == QMetaType::QDateTime) {
        const QTime t = v.toTime();
        return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
    }
    return v.toString().trimmed().left(5);
}

// empresa stays a QVariant so a null or empty company code can be told apart from a number when
// the company is looked up.
struct EmployeeRow {
    QString matricula, nome;
    QVariant empresa;
};

// The punch columns share equally what is left after the date and day columns: each is (width -
// 150) / kTimeCardPunches wide, and column i starts i widths after the day column.
QRectF punchColumn(const QRectF& r, int i) {
    const qreal left = r.left() + kDateWidth + kDayWidth;
    const qreal w = (r.right() - left) / kTimeCardPunches;
    return QRectF(left + i * w, r.top(), w, r.height());
}

ui::Band employeeBand(const TimeCardEmployee& e, const QString& fromText, const QString& toText) {
    using Style = ui::ReportCanvas::Style;
    const Style right{8, false, Qt::AlignRight | Qt::AlignVCenter};
    const Style label{8, true};
    const Style value{8};
    const Style centred{8, true, Qt::AlignCenter};
    // The block starts below the 14-point print line, a 4-point gap and the 18-point title: 14 + 4
    // + 18 = 36.
    const qreal blockTop = 14 + 4 + 18;
    // The heading starts after four block rows and an 8-point gap: 36 + 48 + 8 = 92. The band is
    // then 92 + 39 + 4 = 135 points high.
    const qreal headingTop = blockTop + 4 * kBlockRow + 8;
    ui::Band b;
    b.height = headingTop + 3 * kHeadingRow + 4;
    // Everything is captured by copy so the band stays valid after employeeBand returns.
    b.paint = [e, fromText, toText, right, label, value, centred, blockTop,
               headingTop](ui::ReportCanvas& c, const QRectF& r, const ui::PageState& page) {
        const qreal x = r.left(), w = r.width();
        c.text(QRectF(x, r.top(), w - 80, 14),
               page.printed.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), right);
        c.text(QRectF(x + w - 75, r.top(), 75, 14), QStringLiteral("Página:  %1").arg(page.number),
               right);
        c.line({x, r.top() + 16}, {x + w, r.top() + 16});
        c.text(
            QRectF(x, r.top() + 18, w, 18),
            QStringLiteral("C A R T Ã O  D E  P O N T O - Período: %1 à %2").arg(fromText, toText),
            Style{11, true});
        const qreal half = w * 0.5;
        const auto row = [&](int i) { return r.top() + blockTop + i * kBlockRow; };
        // Label in 60 points, value in the rest of the half less 4 points of margin.
        const auto pair = [&](qreal left, qreal width, int i, const char* name,
                              const QString& text) {
            c.text(QRectF(left, row(i), 60, kBlockRow), QString::fromUtf8(name), label);
            c.text(QRectF(left + 60, row(i), width - 64, kBlockRow), text, value);
        };
        pair(x, half, 0, "Nome:", e.nome);
        pair(x, half, 1, "Matrícula:", e.matricula);
        pair(x + half, half, 0, "Empresa:", e.company.nome);
        pair(x + half, half, 1, "C. G. C. :", e.company.cgc);
        pair(x + half, half, 2, "Endereço:", e.company.endereco);
        pair(x + half, half, 3, "Cidade:", e.company.cidade);

        const qreal top = r.top() + headingTop;
        const QRectF all(x, top, w, 3 * kHeadingRow);
        const QRectF first = punchColumn(all, 0), last = punchColumn(all, kTimeCardPunches - 1);
        // The journey box spans only the punch columns, from the first column's left edge to the
        // last column's right edge.
        const QRectF journey(first.left(), top, last.right() - first.left(), 3 * kHeadingRow);
        c.box(journey);
        c.text(QRectF(journey.left(), top, journey.width(), kHeadingRow),
               QStringLiteral("JORNADA DIÁRIA DE TRABALHO"), centred);
        c.line({journey.left(), top + kHeadingRow}, {journey.right(), top + kHeadingRow});
        c.text(QRectF(journey.left(), top + kHeadingRow, journey.width(), kHeadingRow),
               QStringLiteral("Horário Normal"), centred);
        c.line({journey.left(), top + 2 * kHeadingRow}, {journey.right(), top + 2 * kHeadingRow});
        const QRectF names(x, top + 2 * kHeadingRow, w, kHeadingRow);
        c.text(QRectF(x, names.top(), kDateWidth, kHeadingRow), QStringLiteral("Data"), label);
        c.text(QRectF(x + kDateWidth, names.top(), kDayWidth, kHeadingRow), QStringLiteral("Dia"),
               label);
        // Even columns are entries and odd ones exits, so the punches are read as entry/exit
        // pairs.
        for (int i = 0; i < kTimeCardPunches; ++i)
            c.text(punchColumn(names, i),
                   i % 2 ? QStringLiteral("Saída") : QStringLiteral("Entrada"), centred);
    };
    return b;
}

// One line per day: date, day label, then the punch texts centred in their columns; columns
// punchColumns left unfilled print empty.
ui::Band dayBand(const TimeCardDay& d) {
    ui::Band b;
    b.height = kLineHeight;
    b.paint = [d](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
        const ui::ReportCanvas::Style value{9};
        const ui::ReportCanvas::Style centred{9, false, Qt::AlignCenter};
        c.text(QRectF(r.left(), r.top(), kDateWidth, r.height()),
               d.data.toString(QStringLiteral("dd/MM/yyyy")), value);
        c.text(QRectF(r.left() + kDateWidth, r.top(), kDayWidth, r.height()), d.dia, value);
        for (int i = 0; i < kTimeCardPunches; ++i)
            c.text(punchColumn(r, i), d.pontos[size_t(i)], centred);
        c.line({r.left(), r.bottom()}, {r.right(), r.bottom()}, Qt::DotLine);
    };
    return b;
}

} // namespace

// Spaces are removed, and d/M take one or two digits, so a masked day or month with a blank first
// digit reads as its single digit. A non-date throws ReportError quoting the text as typed.
QDate periodDate(const QString& text) {
    // The mask lets the first digit of the day and of the month be blank.
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    const QDate d = QDate::fromString(compact, QStringLiteral("d/M/yyyy"));
    if (!d.isValid())
        throw ui::ReportError(QStringLiteral("'%1' is not a valid date").arg(text));
    return d;
}

// Fills columns left to right. A null or empty time is skipped, and so is one that equals the time
// just before it (08:00:10 and 08:00:50 both give "08:00"). Times past the last column are
// dropped.
std::array<QString, kTimeCardPunches> punchColumns(const QList<QVariant>& times) {
    std::array<QString, kTimeCardPunches> cols;
    size_t used = 0;
    QString previous;
    for (const QVariant& v : times) {
        if (used == cols.size())
            break;
        const QString t = minuteText(v);
        if (t.isEmpty() || t == previous)
            continue;
        cols[used++] = t;
        previous = t;
    }
    return cols;
}

// Calls each once per row, in date and time order; a reversed period runs no query. The error is
// taken before finish() and raised after it, so the statement is released first.
void readEmployeePunches(db::Database& db, const QString& matricula, const QDate& from,
                         const QDate& to,
                         const std::function<void(const QDate&, const QVariant&)>& each) {
    if (from > to)
        return;
    QSqlQuery& q = db.execPrepared(QStringLiteral("select data, hora from registro where "
                                                  "matricula = ? and data between ? and ? "
                                                  "order by data, hora"),
                                   {matricula, from, to});
    while (q.next())
        each(q.value(0).toDate(), q.value(1));
    const QSqlError error = q.lastError();
    q.finish();
    if (error.isValid())
        db.raise(error);
}

// Minutes since midnight, or -1 for null or unparsable values. Text is cut to five characters and
// H:mm allows a one-digit hour, e.g. "08:30:15" gives 510.
int punchMinute(const QVariant& time) {
    if (time.isNull())
        return -1;
    QTime t;
    if (time.metaType().id() == QMetaType::QTime || time.metaType().id() == QMetaType::QDateTime)
        t = time.toTime();
    else
        t = QTime::fromString(time.toString().trimmed().left(5), QStringLiteral("H:mm"));
    return t.isValid() ? t.hour() * 60 + t.minute() : -1;
}

void readTimeCards(db::TDDados& dm, const TimeCardJob& job, const QDate& from, const QDate& to,
                   const std::function<void(const TimeCardEmployee&)>& each) {
    db::Database& db = dm.database();
    // The employee list is read to the end before any punch query runs.
    QList<EmployeeRow> employees;
    {
        QString sql = QStringLiteral("select matricula, nome, empresa from funciona");
        QVariantList params;
        if (!job.matricula.isEmpty()) {
            sql += QStringLiteral(" where matricula = ?");
            params << job.matricula;
        }
        sql += QStringLiteral(" order by matricula");
        QSqlQuery q = db.exec(sql, params);
        while (q.next())
            employees << EmployeeRow{q.value(0).toString(), q.value(1).toString(), q.value(2)};
        if (q.lastError().isValid())
            db.raise(q.lastError());
    }
    // The period's holidays are read once and looked up per date.
    QSet<QDate> holidays;
    {
        QSqlQuery q = db.exec(QStringLiteral("select dia from feriados where dia between ? and ?"),
                              {from, to});
        while (q.next())
            holidays.insert(q.value(0).toDate());
        if (q.lastError().isValid())
            db.raise(q.lastError());
    }
    QHash<int, TimeCardCompany> companies;
    // Companies are cached by code. A code with no row caches an empty company, so it is queried
    // only once. A null or empty code gives an empty company without a query.
    const auto company = [&](const QVariant& code) -> TimeCardCompany {
        if (code.isNull() || code.toString().isEmpty())
            return {};
        const int c = code.toInt();
        if (auto it = companies.constFind(c); it != companies.constEnd())
            return *it;
        TimeCardCompany tc;
        QSqlQuery q = db.exec(
            QStringLiteral("select nome, Cgc, Endereco, Cidade from empresa where codigo = ?"),
            {c});
        if (q.next())
            tc = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                  q.value(3).toString()};
        companies.insert(c, tc);
        return tc;
    };

    int done = 0;
    for (const EmployeeRow& row : employees) {
        // days starts empty and is filled below, one entry per date.
        TimeCardEmployee e{row.matricula, row.nome, company(row.empresa), {}};
        QHash<QDate, QList<QVariant>> punches;
        readEmployeePunches(db, row.matricula, from, to,
                            [&](const QDate& d, const QVariant& t) { punches[d] << t; });
        // Every date of the period gets a line, with or without punches; a day without punches
        // gets an empty list and so blank columns.
        for (QDate d = from; d <= to; d = d.addDays(1))
            e.days << TimeCardDay{d, dayLabel(d, holidays.contains(d)),
                                  punchColumns(punches.value(d))};
        each(e);
        // progress gets the count done so far and the total after each card is handed on.
        if (job.progress)
            job.progress(++done, int(employees.size()));
    }
}

// A bad period text throws ReportError from the constructor, before anything is read. from_ and
// to_ are parsed from job_, so job_ must be initialised before them.
TimeCardReport::TimeCardReport(db::TDDados& dm, TimeCardJob job)
    : dm_(dm), job_(std::move(job)), from_(periodDate(job_.fromText)),
      to_(periodDate(job_.toText)) {}

// Signature rule from 45% of the width to the right edge, 16 points above the footer's bottom,
// with "Assinatura" centred just below it.
ui::Band TimeCardReport::pageFooter() const {
    ui::Band b;
    b.height = kFooterHeight;
    b.paint = [](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
        const qreal left = r.left() + r.width() * 0.45;
        const qreal y = r.top() + r.height() - 16;
        c.line({left, y}, {r.right(), y}, Qt::DashLine);
        c.text(QRectF(left, y + 2, r.right() - left, 12), QStringLiteral("Assinatura"),
               {8, false, Qt::AlignCenter});
    };
    return b;
}

// Each employee's heading goes to the sink as a group band, then one detail band per day in date
// order, as readTimeCards delivers them.
void TimeCardReport::run(ui::ReportSink& sink) const {
    readTimeCards(dm_, job_, from_, to_, [&](const TimeCardEmployee& e) {
        sink.group(employeeBand(e, job_.fromText, job_.toText), true);
        for (const TimeCardDay& d : e.days)
            sink.detail(dayBand(d));
    });
}

} // namespace keldo::punches
