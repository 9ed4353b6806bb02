/*
 * Builds the bands of the three listings. Each run() reads its rows and hands one painted band per
 * block or line to the ReportSink, and pageHeader() gives the title band for each page. The
 * employee and punch listings walk their table through a SideCursor in pages of kPageRows rows,
 * each page fetched after the last row of the one before. Every paint lambda captures copies of
 * the texts it draws, so a band does not depend on loop variables once it is handed to the sink.
 * anomalyJob turns the window's typed period and chosen item into the filter AnomalyReport queries
 * with.
 */
#include "reports.h"

#include "db/data_module.h"
#include "db/database.h"
#include "db/dataset.h"

#include <QTime>

namespace keldo::punches {
namespace {

using Style = ui::ReportCanvas::Style;

// Rows per SideCursor page. A page shorter than this is taken as the last one, so the loops stop
// without fetching an empty page.
constexpr int kPageRows = 500;
// Height in points of one text line; band heights are built from it, e.g. an employee block is 6 *
// 13 + 8 = 86 points.
constexpr qreal kLine = 13;

// The report's title, the printing date and time and the page number.
void paintTitle(ui::ReportCanvas& c, const QRectF& r, const ui::PageState& page,
                const QString& title) {
    // The title and the printing time share the top 20 points. The title takes the left 60%, and
    // the timestamp is right-aligned in a box ending 70 points short of the right edge, leaving
    // room for the page number in the last 65.
    c.text(QRectF(r.left(), r.top(), r.width() * 0.6, 20), title, Style{14, true});
    c.text(QRectF(r.left(), r.top(), r.width() - 70, 20),
           page.printed.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")),
           Style{8, false, Qt::AlignRight | Qt::AlignVCenter});
    c.text(QRectF(r.right() - 65, r.top(), 65, 20), QStringLiteral("Página %1").arg(page.number),
           Style{8, false, Qt::AlignRight | Qt::AlignVCenter});
    // Rule under the title row, at 22 of the 28 points titleBand gives the band.
    c.line({r.left(), r.top() + 22}, {r.right(), r.top() + 22});
}

// The title is captured by value, so the band outlives the caller's string.
ui::Band titleBand(const QString& title) {
    ui::Band b;
    b.height = 28;
    b.paint = [title](ui::ReportCanvas& c, const QRectF& r, const ui::PageState& page) {
        paintTitle(c, r, page, title);
    };
    return b;
}

// Engine values go through the database's dialect before toDate/toTime/toDateTime, so the same
// read serves every engine.
QVariant fromEngine(db::TDDados& dm, const QVariant& v, db::FieldType type) {
    return dm.database().dialect().fromEngine(v, type);
}

} // namespace

ui::Band EmployeeListReport::pageHeader() const {
    return titleBand(title());
}

// Emits one 86-point detail band per row of tmp, in tmp's row order, read through a side cursor
// page by page.
void EmployeeListReport::run(ui::ReportSink& sink) const {
    db::SideCursor side(tmp_);
    // Fields are looked up by name, so the column order of tmp does not matter.
    const auto at = [&](const db::Row& r, const char* name) {
        return db::valueText(r.values.value(tmp_.fieldIndex(QString::fromLatin1(name))));
    };
    QList<db::Row> page = side.first(kPageRows);
    while (!page.isEmpty()) {
        for (const db::Row& r : page) {
            // The order here fixes the indices the paint lambda uses: v[0] is matricula, v[8] is
            // codigo.
            const QStringList v = {at(r, "matricula"), at(r, "nome"),   at(r, "empresa"),
                                   at(r, "endereco"),  at(r, "cidade"), at(r, "uf"),
                                   at(r, "telefone"),  at(r, "obs"),    at(r, "codigo")};
            ui::Band b;
            // Six lines, the heading plus labelled rows 1 to 5 (78 points), and 8 more so the
            // dotted separator at bottom - 3 clears the last row.
            b.height = 6 * kLine + 8;
            b.paint = [v](ui::ReportCanvas& c, const QRectF& r, const ui::PageState&) {
                const qreal x = r.left(), w = r.width();
                const Style label{8, true}, value{8};
                c.text(QRectF(x, r.top(), 80, kLine), v[0], Style{9, true});
                c.text(QRectF(x + 85, r.top(), w * 0.55 - 85, kLine), v[1], Style{9, true});
                c.text(QRectF(x + w * 0.6, r.top(), 50, kLine), QStringLiteral("Empresa:"), label);
                c.text(QRectF(x + w * 0.6 + 50, r.top(), w * 0.4 - 50, kLine), v[2], value);
                // Row i sits i lines below the top; labels are indented 10 points and values start
                // at 85, in line with the name in the heading line.
                const auto row = [&](int i, const QString& name, const QString& text, qreal width) {
                    const qreal y = r.top() + i * kLine;
                    c.text(QRectF(x + 10, y, 70, kLine), name, label);
                    c.text(QRectF(x + 85, y, width, kLine), text, value);
                };
                row(1, QStringLiteral("Endereço"), v[3], w - 85);
                // Cidade is narrowed to end before the UF pair, which starts at 60% of the width.
                row(2, QStringLiteral("Cidade"), v[4], w * 0.6 - 90);
                c.text(QRectF(x + w * 0.6, r.top() + 2 * kLine, 40, kLine), QStringLiteral("UF"),
                       label);
                c.text(QRectF(x + w * 0.6 + 40, r.top() + 2 * kLine, w * 0.4 - 40, kLine), v[5],
                       value);
                row(3, QStringLiteral("Telefone"), v[6], w - 85);
                row(4, QStringLiteral("Observação"), v[7], w - 85);
                row(5, QStringLiteral("Código"), v[8], w - 85);
                c.line({x, r.bottom() - 3}, {r.right(), r.bottom() - 3}, Qt::DotLine);
            };
            sink.detail(std::move(b));
        }
        // A short page means the table is exhausted; otherwise the next page starts after the last
        // row read.
        if (page.size() < kPageRows)
            break;
        page = side.after(page.last(), kPageRows);
    }
}

ui::Band PunchReport::pageHeader() const {
    return titleBand(title());
}

// Prints one group heading per employee of tbFuncs followed by that employee's punches, opening
// tbFuncs for the run only when it was closed.
void PunchReport::run(ui::ReportSink& sink) const {
    db::Table& funcs = *dm_.tbFuncs;
    // keldoctl finds tbFuncs closed; the program keeps it open all session.
    const bool wasOpen = funcs.isActive();
    if (!wasOpen)
        funcs.open();
    // Closes tbFuncs on every way out, including a DbError thrown by db.raise, but only when this
    // run opened it.
    struct Closer {
        db::Table& t;
        bool close;
        ~Closer() {
            if (close)
                t.close();
        }
    } closer{funcs, !wasOpen};
    const int matriculaField = funcs.fieldIndex(QStringLiteral("matricula"));
    const int nomeField = funcs.fieldIndex(QStringLiteral("nome"));
    db::Database& db = dm_.database();
    // One statement text, prepared and run once per employee; date and time order come from the
    // query.
    const QString sql = QStringLiteral("select data, hora from registro where matricula = ? and "
                                       "data between ? and ? order by data, hora");
    db::SideCursor side(funcs);
    QList<db::Row> page = side.first(kPageRows);
    while (!page.isEmpty()) {
        for (const db::Row& r : page) {
            const QString matricula = db::valueText(r.values.value(matriculaField));
            const QString nome = db::valueText(r.values.value(nomeField));
            ui::Band head;
            head.height = kLine + 4;
            head.paint = [matricula, nome](ui::ReportCanvas& c, const QRectF& rect,
                                           const ui::PageState&) {
                c.text(QRectF(rect.left(), rect.top() + 2, 100, kLine), matricula, Style{9, true});
                c.text(QRectF(rect.left() + 105, rect.top() + 2, rect.width() - 105, kLine), nome,
                       Style{9, true});
            };
            // The heading goes to the sink before any punch query, so an employee without punches,
            // or with a reversed period, still appears.
            sink.group(std::move(head), false);
            // A period with from after to queries nothing; the employee keeps only its heading.
            if (from_ > to_)
                continue;
            // Rows are copied out first so the prepared query can be finished and its error
            // checked before any punch band is emitted.
            QList<std::pair<QString, QString>> punches;
            QSqlQuery& q = db.execPrepared(sql, {matricula, from_, to_});
            while (q.next()) {
                const QDate d = fromEngine(dm_, q.value(0), db::FieldType::Date).toDate();
                const QTime t = fromEngine(dm_, q.value(1), db::FieldType::Time).toTime();
                // A time that does not convert shows as an empty cell next to its date.
                punches << std::pair{d.toString(QStringLiteral("dd/MM/yyyy")),
                                     t.isValid() ? t.toString(QStringLiteral("HH:mm:ss"))
                                                 : QString()};
            }
            // The error is taken before finish() and raised after it, so the statement is released
            // even when the read failed.
            const QSqlError error = q.lastError();
            q.finish();
            if (error.isValid())
                db.raise(error);
            for (const auto& punch : punches) {
                ui::Band line;
                line.height = kLine;
                // Copies, not the loop's structured bindings: older clang
                // cannot capture those.
                line.paint = [day = punch.first, time = punch.second](
                                 ui::ReportCanvas& c, const QRectF& rect, const ui::PageState&) {
                    c.text(QRectF(rect.left() + 30, rect.top(), 80, kLine), day, Style{9});
                    c.text(QRectF(rect.left() + 115, rect.top(), 80, kLine), time, Style{9});
                };
                sink.detail(std::move(line));
            }
        }
        if (page.size() < kPageRows)
            break;
        page = side.after(page.last(), kPageRows);
    }
}

QStringList anomalyItems() {
    QStringList items;
    for (const char* t : kAnomalyItems)
        items << QString::fromUtf8(t);
    return items;
}

namespace {

// Parses exactly dd/MM/yyyy HH:mm after trimming; text with seconds or another layout fails, and
// the ReportError quotes the text as given.
QDateTime anomalyMoment(const QString& text) {
    const QDateTime t = QDateTime::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy HH:mm"));
    if (!t.isValid())
        throw ui::ReportError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return t;
}

} // namespace

// Parses both ends first, so a bad period throws before the choice is looked at.
AnomalyJob anomalyJob(const QString& fromText, const QString& toText, const QString& choice) {
    AnomalyJob job;
    job.from = anomalyMoment(fromText);
    // The typed minute is included whole: an anomaly at 23:59:30 belongs to
    // a period that ends at 23:59.
    job.to = anomalyMoment(toText).addSecs(59);
    const QStringList items = anomalyItems();
    const int item = items.indexOf(choice);
    if (item > 0)
        job.code = QStringLiteral("%1").arg(item, 2, 10, QLatin1Char('0'));
    else
        for (int i = 1; i < items.size(); ++i)
            if (choice == QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')))
                job.code = choice;
    return job;
}

// With anomalyDefaultTo this covers the whole of today; anomalyJob then extends the 23:59 end to
// 23:59:59.
QString anomalyDefaultFrom(const QDate& today) {
    return today.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" 00:00");
}

QString anomalyDefaultTo(const QDate& today) {
    return today.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" 23:59");
}

ui::Band AnomalyReport::pageHeader() const {
    ui::Band b;
    // The 28-point title band plus one column heading line and 4 points for the rule under it.
    b.height = 28 + kLine + 4;
    b.paint = [t = title()](ui::ReportCanvas& c, const QRectF& r, const ui::PageState& page) {
        paintTitle(c, r, page, t);
        const qreal y = r.top() + 28;
        c.text(QRectF(r.left(), y, 110, kLine), QStringLiteral("Data"), Style{9, true});
        c.text(QRectF(r.left() + 115, y, r.width() - 115, kLine), QStringLiteral("Descrição"),
               Style{9, true});
        c.line({r.left(), y + kLine + 2}, {r.right(), y + kLine + 2});
    };
    return b;
}

void AnomalyReport::run(ui::ReportSink& sink) const {
    db::Database& db = dm_.database();
    // between is inclusive at both ends, so job.to at hh:mm:59 keeps every anomaly of the last
    // minute.
    QString sql = QStringLiteral("select datahora, Descricao from anormal where (datahora "
                                 "between ? and ?)");
    QVariantList params{job_.from, job_.to};
    // The code filter is added only when the job has a code; without one every code is listed.
    if (job_.code) {
        sql += QStringLiteral(" and CODOCORRENCIA = ?");
        params << *job_.code;
    }
    // The engine's order would differ between engines and between runs.
    sql += QStringLiteral(" order by datahora, contador");
    // Rows become bands as they are read; a read error is raised only after the loop, once the
    // bands before it are already in the sink.
    QSqlQuery q = db.exec(sql, params);
    while (q.next()) {
        const QDateTime when = fromEngine(dm_, q.value(0), db::FieldType::DateTime).toDateTime();
        const QString text = when.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        // The description is shown as stored; only datahora goes through the dialect.
        const QString description = q.value(1).toString();
        ui::Band line;
        line.height = kLine;
        line.paint = [text, description](ui::ReportCanvas& c, const QRectF& r,
                                         const ui::PageState&) {
            c.text(QRectF(r.left(), r.top(), 110, kLine), text, Style{9});
            c.text(QRectF(r.left() + 115, r.top(), r.width() - 115, kLine), description, Style{9});
        };
        sink.detail(std::move(line));
    }
    if (q.lastError().isValid())
        db.raise(q.lastError());
}

} // namespace keldo::punches
