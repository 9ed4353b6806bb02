/*
 * Presents one database table as a cursor that reads pages of kPageRows rows in an order built
 * from the index field names and ending in the row id, so every row has exactly one place. Moving
 * beyond the page, refreshing and searching all resume from a row's own values through
 * keyCondition's keyset condition rather than an OFFSET, so a step costs one ranged read whatever
 * the table size. page_, pos_, pageHead_ and pageTail_ hold the page, the cursor within it, and
 * whether it reaches either end of the table. doOpen must read the fields before buildOrder;
 * inserts and updates write prepared SQL, read the stored row back by id and make it a one-row
 * page.
 */
#include "database.h"
#include "dataset.h"
#include "schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace keldo::db {
namespace {

// Rows read in one round trip. Small enough that opening a table of
// millions costs the same as opening one of ten.
constexpr int kPageRows = 48;

} // namespace

Table::Table(QObject* parent) : DataSet(parent) {}

Table::~Table() = default;

void Table::requireDatabase() const {
    if (!db_)
        throw DbError(QStringLiteral("%1: nenhum banco de dados associado.").arg(objectName()));
}

void Table::checkInactive(const char* what) const {
    if (isActive())
        throw DbError(QStringLiteral("%1: não é possível %2 com a tabela aberta.")
                          .arg(objectName(), QString::fromUtf8(what)));
}

// The current page belongs to the old database, so the table is closed before the pointer changes;
// passing the same pointer does nothing.
void Table::setDatabase(Database* db) {
    if (db == db_)
        return;
    close();
    db_ = db;
}

void Table::setTableName(const QString& name) {
    if (name == tableName_)
        return;
    checkInactive("trocar o nome da tabela");
    tableName_ = name;
}

QString Table::table() const {
    return engineTableName(tableName_);
}

// Names differing only in case on an open table just replace the spelling without a rebuild; on a
// closed table the names are only stored and buildOrder reads them at the next open.
void Table::setIndexFieldNames(const QString& names) {
    if (names.compare(indexFieldNames_, Qt::CaseInsensitive) == 0 && isActive()) {
        indexFieldNames_ = names;
        return;
    }
    indexFieldNames_ = names;
    if (!isActive())
        return;
    checkBrowseMode();
    buildOrder();
    // The current row stays current; what was read ahead is in the old order.
    std::optional<Row> cur;
    // A null row id means there is no current row (an empty table), so the cursor goes to the
    // first row instead.
    if (!currentRow().rowId.isNull())
        cur = rowById(currentRow().rowId);
    if (cur) {
        // A one-row page with neither end flag set makes the next step fetch from the database in
        // the new order.
        setPage({*cur}, 0, false, false);
        setCurrent(std::move(cur), false, false);
    } else {
        setCurrent(doFirst(), true, false);
    }
    emitDataChanged(-1);
}

// Turns the ';'-separated names into order terms; with no names the primary key's fields are used,
// and a name that is not a field throws. The row id is always appended, so "NOME;DATA" orders by
// NOME, DATA, row id and a table with neither names nor primary key is ordered by row id alone.
void Table::buildOrder() {
    order_.clear();
    const QString rid = db_->dialect().rowIdColumn();
    QStringList names = indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QList<IndexInfo>& indexes = db_->indexes(tableName_);
    if (names.isEmpty()) {
        for (const IndexInfo& ix : indexes)
            if (ix.primary)
                names = ix.fields;
    }
    for (QString n : names) {
        n = n.trimmed();
        int f = fieldIndex(n);
        if (f < 0)
            throw DbError(QStringLiteral("%1: Campo de índice '%2' não encontrado na tabela %3.")
                              .arg(objectName(), n, tableName_));
        // A field that leads a case-insensitive index is ordered as that
        // index orders it, so the engine walks the index.
        bool ci = false;
        for (const IndexInfo& ix : indexes)
            if (ix.caseInsensitive && !ix.fields.isEmpty() &&
                ix.fields.first().compare(n, Qt::CaseInsensitive) == 0)
                ci = true;
        const QString& col = fields_[f].name;
        // For a case-insensitive term the dialect wraps both the column and the parameter, while
        // `column` stays plain for the IS NULL tests in keyCondition.
        if (ci)
            order_.append(
                {f, col, db_->dialect().ciField(col), db_->dialect().ciValue(QStringLiteral("?"))});
        else
            order_.append({f, col, col, QStringLiteral("?")});
    }
    order_.append({-1, rid, rid, QStringLiteral("?")});
}

// The row id is selected first so that readRow finds it at column 0 and field i at column i + 1.
QString Table::selectList() const {
    QStringList cols;
    cols << db_->dialect().rowIdColumn();
    for (const FieldDef& f : fields_)
        cols << f.name;
    return cols.join(QStringLiteral(", "));
}

// Reverse sorts every term descending; fetch turns such rows back into table order.
QString Table::orderBy(bool reverse) const {
    QStringList terms;
    for (const OrderTerm& t : order_)
        terms << (reverse ? t.expr + QStringLiteral(" DESC") : t.expr);
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// Builds the keyset condition "rows beyond key in the order", one OR alternative per term i: equal
// on terms before i and beyond on term i. With order (NOME, row id) and key ("ANA", 7), after:
// (NOME > ?) OR (NOME = ? AND rowid > ?), parameters "ANA", "ANA", 7. The parameters are appended
// to params in the order their marks appear, after any already there.
QString Table::keyCondition(const Row& key, bool after, bool inclusive, QVariantList& params,
                            bool nonNullLead) const {
    const Dialect& d = db_->dialect();
    const bool nullsFirst = d.nullsSortFirst();
    auto valueOf = [&](const OrderTerm& t) {
        return t.field < 0 ? key.rowId : key.values[t.field];
    };
    // "term beyond value" in the walking direction, with empty values at the
    // end the engine puts them.
    auto beyond = [&](const OrderTerm& t, const QVariant& v, QVariantList& p,
                      bool withNulls) -> QString {
        const bool nullIsLow = nullsFirst;
        if (v.isNull()) {
            // Nothing lies beyond an empty value at the far end.
            if (after == nullIsLow)
                return t.column + QStringLiteral(" IS NOT NULL");
            return QStringLiteral("1 = 0");
        }
        p << d.toEngine(v);
        const QString op = (after ? QStringLiteral(" > ") : QStringLiteral(" < ")) + t.param;
        // When empty values lie in the walking direction they are beyond any value too, unless the
        // caller reads them apart (withNulls false).
        if (after != nullIsLow && withNulls)
            return QStringLiteral("(") + t.expr + op + QStringLiteral(" OR ") + t.column +
                   QStringLiteral(" IS NULL)");
        return t.expr + op;
    };
    auto equal = [&](const OrderTerm& t, const QVariant& v, QVariantList& p) -> QString {
        if (v.isNull())
            return t.column + QStringLiteral(" IS NULL");
        p << d.toEngine(v);
        return t.expr + QStringLiteral(" = ") + t.param;
    };
    QStringList alternatives;
    QVariantList out;
    // A leading bound lets the engine start its index walk at the key.
    const OrderTerm& lead = order_.first();
    const QVariant leadValue = valueOf(lead);
    QString leading;
    // The lead gets its own ">=" or "<=" bound only when its value is not empty and no empty
    // values lie beyond it, or the caller reads those separately (nonNullLead); its first
    // alternative then drops the IS NULL branch, which would defeat the range.
    const bool boundLead = !leadValue.isNull() && (after == nullsFirst || nonNullLead);
    if (boundLead) {
        out << d.toEngine(leadValue);
        leading =
            lead.expr + (after ? QStringLiteral(" >= ") : QStringLiteral(" <= ")) + lead.param;
    }
    for (int i = 0; i < order_.size(); ++i) {
        QStringList parts;
        QVariantList p;
        for (int j = 0; j < i; ++j)
            parts << equal(order_[j], valueOf(order_[j]), p);
        parts << beyond(order_[i], valueOf(order_[i]), p, !(i == 0 && boundLead));
        alternatives << QStringLiteral("(") + parts.join(QStringLiteral(" AND ")) +
                            QStringLiteral(")");
        out << p;
    }
    // Inclusive adds the key row itself, matched by row id.
    if (inclusive) {
        QVariantList p;
        p << d.toEngine(key.rowId);
        alternatives << QStringLiteral("(") + d.rowIdColumn() + QStringLiteral(" = ?)");
        out << p;
    }
    params << out;
    QString cond =
        QStringLiteral("(") + alternatives.join(QStringLiteral(" OR ")) + QStringLiteral(")");
    return leading.isEmpty() ? cond : leading + QStringLiteral(" AND ") + cond;
}

// Returns up to `limit` rows past key in the walking direction, always in table order. Example,
// forward with empty values sorting last and limit 48: if 30 valued rows follow the key, up to 18
// rows with an empty lead are read next and appended; walking backward they are prepended instead.
QList<Row> Table::fetchBeyond(const Row& key, bool forward, int limit) {
    // Where empty values of the first order field lie beyond the key, a
    // condition admitting them would leave the engine no range to walk: it
    // would scan from the far end of the index to the key. The rows holding a
    // value are read within their range, then the empty ones, which all lie
    // farther out.
    const OrderTerm& lead = order_.first();
    const QVariant leadValue = lead.field < 0 ? key.rowId : key.values.value(lead.field);
    const bool split =
        lead.field >= 0 && !leadValue.isNull() && forward != db_->dialect().nullsSortFirst();
    QVariantList params;
    const QString where = keyCondition(key, forward, false, params, split);
    // Reading backward asks fetch for descending order, so the rows nearest the key come first and
    // the limit cuts off the far ones.
    QList<Row> rows = fetch(where, params, !forward, limit);
    if (split && rows.size() < limit) {
        QList<Row> empty =
            fetch(lead.column + QStringLiteral(" IS NULL"), {}, !forward, limit - int(rows.size()));
        rows = forward ? rows + empty : empty + rows;
    }
    return rows;
}

// Converts every column through the dialect by the field's declared type; column 0 is the row id.
Row Table::readRow(QSqlQuery& q) const {
    Row r;
    r.rowId = q.value(0);
    r.values.reserve(fields_.size());
    for (int i = 0; i < fields_.size(); ++i)
        r.values << db_->dialect().fromEngine(q.value(i + 1), fields_[i].type);
    return r;
}

// Builds one SELECT of all columns in the current order; a limit or offset of 0 or less adds no
// clause. Reverse reads descending and flips the list, so the rows come back ascending either way,
// and the count of rows read is reported to the database.
QList<Row> Table::fetch(const QString& where, const QVariantList& params, bool reverse, int limit,
                        int offset) {
    QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + table();
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += orderBy(reverse);
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    if (offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(offset);
    QSqlQuery& q = db_->execPrepared(sql, params);
    QList<Row> rows;
    while (q.next())
        rows << readRow(q);
    q.finish();
    db_->countRowsRead(quint64(rows.size()));
    if (reverse)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// Empty when no row has that id, as after another user deleted it; only a found row is counted as
// read.
std::optional<Row> Table::rowById(const QVariant& rowId) {
    QSqlQuery& q = db_->execPrepared(
        QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + table() +
            QStringLiteral(" WHERE ") + db_->dialect().rowIdColumn() + QStringLiteral(" = ?"),
        {rowId});
    if (!q.next()) {
        q.finish();
        return std::nullopt;
    }
    db_->countRowsRead(1);
    Row r = readRow(q);
    q.finish();
    return r;
}

// An empty page leaves pos_ at -1; head and tail say the page starts at the table's first row and
// ends at its last, which lets moves and readAround skip a round trip.
void Table::setPage(QList<Row> rows, int pos, bool head, bool tail) {
    page_ = std::move(rows);
    pos_ = page_.isEmpty() ? -1 : pos;
    pageHead_ = head;
    pageTail_ = tail;
}

// Returns up to n rows next to `from` (or from the table's start or end when from is null) in
// table order, without moving the cursor. Example: page of 48 with from at index 45, forward, n
// 10: two rows come from the page and, unless the page ends the table, fetchBeyond reads the other
// 8 after the last of them.
QList<Row> Table::readAround(const Row* from, bool forward, int n) {
    checkActive();
    QList<Row> out;
    if (n <= 0)
        return out;
    // What the cursor's own page already holds costs no round trip. `at` is
    // the page index read from; one past either end stands for "from the
    // table's first (last) row" when the page starts (ends) there.
    int at = -1;
    bool inPage = false;
    if (from) {
        for (int i = 0; i < page_.size(); ++i)
            if (page_[i].rowId == from->rowId) {
                at = i;
                inPage = true;
                break;
            }
    } else if (!page_.isEmpty() && (forward ? pageHead_ : pageTail_)) {
        at = forward ? -1 : int(page_.size());
        inPage = true;
    }
    const Row* edge = from;
    if (inPage) {
        if (forward) {
            for (int i = at + 1; i < page_.size() && out.size() < n; ++i)
                out << page_[i];
        } else {
            for (int i = at - 1; i >= 0 && out.size() < n; --i)
                out.prepend(page_[i]);
        }
        if (out.size() == n)
            return out;
        if (forward ? pageTail_ : pageHead_)
            return out; // the page reaches the end of the table that way
        if (!out.isEmpty())
            edge = forward ? &out.last() : &out.first();
    }
    // When the page gave nothing and from was null, edge is null and the rows are read from the
    // table's start forward or its end backward.
    const int want = n - int(out.size());
    QList<Row> more;
    if (edge) {
        more = fetchBeyond(*edge, forward, want);
    } else {
        more = fetch(QString(), {}, !forward, want);
    }
    if (forward)
        out += more;
    else
        out = more + out;
    return out;
}

// Fields must be known before keyText_ and buildOrder, which index into fields_; the page starts
// empty so the first move fetches.
void Table::doOpen() {
    requireDatabase();
    if (tableName_.isEmpty())
        throw DbError(QStringLiteral("%1: nome da tabela não informado.").arg(objectName()));
    setFieldDefs(db_->columns(tableName_));
    // Text fields of the primary key store an empty text, never an empty
    // field: PostgreSQL keys admit no nulls, and a login typed empty must
    // find the row on both engines.
    keyText_ = QList<bool>(fields_.size(), false);
    for (const IndexInfo& ix : db_->indexes(tableName_))
        if (ix.primary)
            for (const QString& f : ix.fields)
                if (int i = fieldIndex(f); i >= 0 && isTextType(fields_[i].type)) {
                    keyText_[i] = true;
                    // PostgreSQL declares every key field NOT NULL; an empty
                    // text satisfies it, so only the product's own rule
                    // makes the field required.
                    const FieldDef* def = deliveredField(tableName_, fields_[i].name);
                    // A field the delivered schema does not know, as in working tables, is not
                    // required.
                    fields_[i].required = def && def->required;
                }
    buildOrder();
    setPage({}, -1, false, false);
}

void Table::doClose() {
    setPage({}, -1, false, false);
    order_.clear();
}

// The page starts at the table's first row; fewer than kPageRows rows means the whole table is in
// it, so with 10 rows both ends are set and no later move queries.
std::optional<Row> Table::doFirst() {
    QList<Row> rows = fetch(QString(), {}, false, kPageRows);
    const bool all = rows.size() < kPageRows;
    setPage(std::move(rows), 0, true, all);
    if (page_.isEmpty())
        return std::nullopt;
    return page_.first();
}

// Mirror of doFirst: the cursor sits on the page's last row, and a short read means the page also
// holds the first row.
std::optional<Row> Table::doLast() {
    QList<Row> rows = fetch(QString(), {}, true, kPageRows);
    const bool all = rows.size() < kPageRows;
    const int pos = int(rows.size()) - 1;
    setPage(std::move(rows), pos, all, true);
    if (page_.isEmpty())
        return std::nullopt;
    return page_.last();
}

// Reads a page beyond `from` and places the cursor at its near end: a short read means the table
// ends that way, so tail is set going forward and head going backward. Nothing beyond leaves the
// page as it was.
std::optional<Row> Table::stepFrom(const Row& from, bool forward) {
    QList<Row> rows = fetchBeyond(from, forward, kPageRows);
    if (rows.isEmpty())
        return std::nullopt;
    const bool short_ = rows.size() < kPageRows;
    const int pos = forward ? 0 : int(rows.size()) - 1;
    setPage(std::move(rows), pos, !forward && short_, forward && short_);
    return page_[pos_];
}

// Inside the page the step costs nothing; past its end, or with no page, the next page is read
// from the current row's values.
std::optional<Row> Table::doNext() {
    if (pos_ >= 0 && pos_ + 1 < page_.size())
        return page_[++pos_];
    return stepFrom(currentRow(), true);
}

// pos_ of 0 or -1 means the previous row is not in the page, so it is read from the current row's
// values.
std::optional<Row> Table::doPrior() {
    if (pos_ > 0 && pos_ < page_.size())
        return page_[--pos_];
    return stepFrom(currentRow(), false);
}

// Drops the page so everything is read again: the current row by its id, else, if it was deleted
// meanwhile, the row after its old values, else the first row.
std::optional<Row> Table::doRefresh() {
    setPage({}, -1, false, false);
    if (!currentRow().rowId.isNull()) {
        if (auto r = rowById(currentRow().rowId)) {
            setPage({*r}, 0, false, false);
            return r;
        }
        // Deleted meanwhile: the row after it takes its place.
        if (auto r = stepFrom(currentRow(), true))
            return r;
    }
    return doFirst();
}

// ANDs one test per field: null or empty text matches emptyTest; partialKey compares a prefix as
// long as the value, so "Ana" tests substr(col, 1, 3); caseInsensitive wraps the expression with
// the dialect's forms. With move false the match is returned and the page is left untouched.
std::optional<Row> Table::doMatch(const QList<int>& fields, const QVariantList& values,
                                  LocateOptions opts, bool move) {
    const Dialect& d = db_->dialect();
    QStringList conds;
    QVariantList params;
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDef& f = fields_[fields[i]];
        const QVariant& v = values[i];
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
            conds << emptyTest(f.name, f.type);
            continue;
        }
        QString expr = f.name;
        QString param = QStringLiteral("?");
        if (isTextType(f.type) && opts.partialKey)
            expr = QStringLiteral("substr(%1, 1, %2)").arg(f.name).arg(v.toString().size());
        if (isTextType(f.type) && opts.caseInsensitive) {
            expr = d.ciField(expr);
            param = d.ciValue(param);
        }
        conds << expr + QStringLiteral(" = ") + param;
        params << d.toEngine(isTextType(f.type) ? QVariant(v.toString()) : v);
    }
    // Only the first match: the rows after it in the order are not the
    // other matches, so they must not become the page the cursor walks.
    QList<Row> rows = fetch(conds.join(QStringLiteral(" AND ")), params, false, 1);
    if (rows.isEmpty())
        return std::nullopt;
    if (!move)
        return rows.first();
    setPage(std::move(rows), 0, false, false);
    return page_.first();
}

// Reads by plain OFFSET in the order, without moving the cursor; a negative offset reads from the
// start.
QList<Row> Table::readAt(int offset, int n) {
    checkActive();
    if (n <= 0)
        return {};
    return fetch(QString(), {}, false, n, std::max(0, offset));
}

// Counts the rows before `row` in the order, which is its zero-based position. Where empty lead
// values sort first they all lie before a row with a value and are counted by a second query: 3
// empty rows plus 5 valued rows before it give 8.
int Table::positionOf(const Row& row) {
    checkActive();
    // As in fetchBeyond: where empty values of the first order field sort
    // first, the rows holding a value are counted within their index range
    // and the empty ones apart; one condition admitting both would count by
    // reading every row of the table.
    const OrderTerm& lead = order_.first();
    const QVariant leadValue = lead.field < 0 ? row.rowId : row.values.value(lead.field);
    const bool split = lead.field >= 0 && !leadValue.isNull() && db_->dialect().nullsSortFirst();
    QVariantList params;
    const QString where = keyCondition(row, false, false, params, split);
    const QString count =
        QStringLiteral("SELECT count(*) FROM ") + table() + QStringLiteral(" WHERE ");
    int n = db_->scalar(count + where, params).toInt();
    if (split)
        n += db_->scalar(count + lead.column + QStringLiteral(" IS NULL")).toInt();
    return n;
}

// Values match the first order terms only, never the row id: with order NOME, DATA, row id, one or
// two values are accepted. No match leaves the cursor where it was and fires no scroll events.
bool Table::findKey(const QVariantList& values) {
    checkActive();
    checkBrowseMode();
    if (values.isEmpty() || values.size() > order_.size() - 1)
        throw DbError(QStringLiteral("%1: número de valores de chave inválido.").arg(objectName()));
    QStringList conds;
    QVariantList params;
    for (int i = 0; i < values.size(); ++i) {
        const OrderTerm& t = order_[i];
        QVariant v = values[i];
        if (isTextType(fields_[t.field].type))
            v = v.toString();
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
            conds << emptyTest(fields_[t.field].name, fields_[t.field].type);
            continue;
        }
        conds << t.expr + QStringLiteral(" = ") + t.param;
        params << db_->dialect().toEngine(v);
    }
    QList<Row> rows = fetch(conds.join(QStringLiteral(" AND ")), params, false, 1);
    if (rows.isEmpty())
        return false;
    // Scroll events run only once a row was found and the cursor actually moves.
    run(beforeScroll);
    setPage(std::move(rows), 0, false, false);
    setCurrent(page_.first(), false, false);
    emitDataChanged(-1);
    run(afterScroll);
    return true;
}

// Moves to the first row at or after the values in the order, or to the last row when none is.
// With values ("M", D): (NOME > ?) OR (NOME = ? AND DATA >= ?); a single value gives the one range
// NOME >= ?.
void Table::findNearest(const QVariantList& values) {
    checkActive();
    checkBrowseMode();
    if (values.isEmpty() || values.size() > order_.size() - 1)
        throw DbError(QStringLiteral("%1: número de valores de chave inválido.").arg(objectName()));
    // Rows at or after (v1, ..., vk) in the order.
    const Dialect& d = db_->dialect();
    QStringList alternatives;
    QVariantList params;
    // "Beyond the last value, or equal to it" is one ">=": a single range the
    // engine walks in its index from the key, where the two alternatives
    // joined by OR made it gather and sort every row after the key.
    const bool lastHasValue = !values.last().isNull();
    // The extra pass i == values.size runs only when the last value is empty, adding the rows
    // equal on every value, since ">=" cannot express it.
    for (int i = 0; i <= values.size(); ++i) {
        if (i == values.size() && lastHasValue)
            break;
        QStringList parts;
        for (int j = 0; j < i && j < values.size(); ++j) {
            QVariant v = values[j];
            if (v.isNull()) {
                parts << fields_[order_[j].field].name + QStringLiteral(" IS NULL");
            } else {
                parts << order_[j].expr + QStringLiteral(" = ") + order_[j].param;
                params << d.toEngine(
                    isTextType(fields_[order_[j].field].type) ? QVariant(v.toString()) : v);
            }
        }
        // An empty value at i has nothing after it where empty values sort last, so that
        // alternative is skipped; where they sort first, every row holding a value lies after it.
        if (i < values.size()) {
            QVariant v = values[i];
            if (v.isNull()) {
                if (!d.nullsSortFirst())
                    continue;
                parts << fields_[order_[i].field].name + QStringLiteral(" IS NOT NULL");
            } else {
                const bool last = i == values.size() - 1;
                parts << order_[i].expr + (last ? QStringLiteral(" >= ") : QStringLiteral(" > ")) +
                             order_[i].param;
                params << d.toEngine(
                    isTextType(fields_[order_[i].field].type) ? QVariant(v.toString()) : v);
            }
        }
        alternatives << QStringLiteral("(") + parts.join(QStringLiteral(" AND ")) +
                            QStringLiteral(")");
    }
    QList<Row> rows = fetch(alternatives.join(QStringLiteral(" OR ")), params, false, kPageRows);
    run(beforeScroll);
    if (rows.isEmpty()) {
        setCurrent(doLast(), false, true);
    } else {
        // The page starts at the found row, so its head is unknown; a short read means it ends the
        // table.
        const bool tail = rows.size() < kPageRows;
        setPage(std::move(rows), 0, false, tail);
        setCurrent(page_.first(), false, false);
    }
    emitDataChanged(-1);
    run(afterScroll);
}

// The bookmark is a row id; a row since deleted returns false and leaves the cursor and events
// alone.
bool Table::gotoBookmark(const QVariant& bookmark) {
    checkActive();
    checkBrowseMode();
    auto r = rowById(bookmark);
    if (!r)
        return false;
    run(beforeScroll);
    setPage({*r}, 0, false, false);
    setCurrent(std::move(r), false, false);
    emitDataChanged(-1);
    run(afterScroll);
    return true;
}

// Counts with a fresh query on every call, independent of the page.
int Table::recordCount() {
    checkActive();
    return db_->scalar(QStringLiteral("SELECT count(*) FROM ") + table()).toInt();
}

// An empty field: null, or for text also the empty text that key fields
// and other programs store.
QString Table::emptyTest(const QString& column, FieldType type) {
    if (isTextType(type))
        return QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column);
    return column + QStringLiteral(" IS NULL");
}

// A null written to a text key field is stored as an empty text, so PostgreSQL's NOT NULL keys
// accept it and lookups of an empty login find it; other values pass unchanged.
QVariant Table::storedValue(int field, const QVariant& v) const {
    if (v.isNull() && keyText_.value(field))
        return QStringLiteral(""); // an empty text, not a null one
    return v;
}

// Null fields outside the key are left out so engine defaults apply; with none left the row is
// inserted with DEFAULT VALUES. The returned row id is read back so the page holds the row as
// stored, defaults included.
Row Table::doInsertRow(const Row& row) {
    QStringList cols, marks;
    QVariantList params;
    for (int i = 0; i < fields_.size(); ++i) {
        if (row.values[i].isNull() && !keyText_.value(i))
            continue;
        cols << fields_[i].name;
        marks << QStringLiteral("?");
        params << storedValue(i, row.values[i]);
    }
    QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table())
                                 : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table(), cols.join(QStringLiteral(", ")),
                                            marks.join(QStringLiteral(", ")));
    QSqlQuery& q = db_->execPrepared(sql + db_->dialect().returningRowId(), params);
    QVariant rid = q.next() ? q.value(0) : QVariant();
    q.finish();
    auto stored = rowById(rid);
    // The page is emptied before the check so a failed read-back leaves no stale page behind.
    setPage({}, -1, false, false);
    if (!stored)
        throw DbError(QStringLiteral("%1: o registro incluído não foi encontrado.").arg(table()));
    setPage({*stored}, 0, false, false);
    return *stored;
}

// Only the changed fields are written, matched by the old row id; no returned row means no row had
// that id any more.
Row Table::doUpdateRow(const Row& before, const Row& after, const QList<int>& changed) {
    if (changed.isEmpty())
        return before;
    QStringList sets;
    QVariantList params;
    for (int i : changed) {
        sets << fields_[i].name + QStringLiteral(" = ?");
        params << storedValue(i, after.values[i]);
    }
    params << before.rowId;
    QSqlQuery& q = db_->execPrepared(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                .arg(table(), sets.join(QStringLiteral(", ")), db_->dialect().rowIdColumn()) +
            db_->dialect().returningRowId(),
        params);
    if (!q.next()) {
        q.finish();
        throw DbError(QStringLiteral("O registro foi apagado por outro usuário."));
    }
    QVariant rid = q.value(0);
    q.finish();
    auto stored = rowById(rid);
    setPage({}, -1, false, false);
    if (!stored)
        throw DbError(QStringLiteral("O registro foi apagado por outro usuário."));
    setPage({*stored}, 0, false, false);
    return *stored;
}

// After the delete, the neighbours are found from the deleted row's values, which keyCondition
// still orders even though the row is gone.
std::optional<Row> Table::doDeleteRow(const Row& row) {
    db_->exec(
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table(), db_->dialect().rowIdColumn()),
        {row.rowId});
    setPage({}, -1, false, false);
    // The row after the deleted one becomes current; at the end, the one
    // before it.
    if (auto r = stepFrom(row, true))
        return r;
    if (auto r = stepFrom(row, false))
        return r;
    return std::nullopt;
}

// Any table of that name is dropped first, then the dialect's statements create it with the given
// primary key and no other index; the catalog is invalidated so later reads of columns and indexes
// see the new table.
void Table::createTable(const QList<FieldDef>& fields, const QStringList& primaryKey) {
    requireDatabase();
    checkInactive("criar a tabela");
    TableDef def{table(), fields, primaryKey, {}};
    db_->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table()));
    for (const QString& sql : db_->dialect().createTableSql(def))
        db_->exec(sql);
    db_->invalidateCatalog();
}

void Table::deleteTable() {
    requireDatabase();
    checkInactive("apagar a tabela");
    db_->exec(QStringLiteral("DROP TABLE %1").arg(table()));
    db_->invalidateCatalog();
}

// Works open or closed; an open table is left with an empty page and no current row.
void Table::emptyTable() {
    requireDatabase();
    checkBrowseMode();
    db_->exec(QStringLiteral("DELETE FROM %1").arg(table()));
    if (isActive()) {
        setPage({}, -1, true, true);
        setCurrent(std::nullopt, true, true);
        emitDataChanged(-1);
    }
}

bool Table::exists() {
    requireDatabase();
    return db_->tableExists(tableName_);
}

// An index without a name stands for the primary key, which the dialect rebuilds; any other index
// is created by the dialect's statement.
void Table::addIndex(const IndexDef& index) {
    requireDatabase();
    checkInactive("criar índices");
    if (index.name.isEmpty())
        db_->dialect().rebuildPrimary(*db_, table());
    else
        db_->exec(db_->dialect().createIndexSql(table(), index));
    db_->invalidateCatalog();
}

void Table::deleteIndex(const QString& name) {
    requireDatabase();
    checkInactive("apagar índices");
    // IF EXISTS makes deleting an absent index a no-op; the engine's object name comes from the
    // table and index names.
    db_->exec(
        QStringLiteral("DROP INDEX IF EXISTS %1").arg(Dialect::indexObjectName(table(), name)));
    db_->invalidateCatalog();
}

} // namespace keldo::db
