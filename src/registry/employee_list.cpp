/*
 * Rebuilds the working table `tmp` through tbTemp with one string column per name in
 * kEmployeeListFields, then copies every employee into it page by page, turning each company code
 * into a name. The copy runs inside a transaction on tmp's database unless the caller already has
 * one open. A scope guard closes tbTemp if anything throws, and printEmployeeList reuses the same
 * guard to close it after the print callback, however that callback ends.
 */
#include "employee_list.h"

#include "db/data_module.h"
#include "db/database.h"

#include <QHash>

namespace keldo::registry {
namespace {

constexpr int kPageRows = 500;
// Only the first eight names are copied from tbFuncs columns; the ninth is filled with the company
// name instead.
constexpr int kEmployeeFields = 8; // the columns before "empresa"

// Closes the table when it goes out of scope unless `armed` was cleared first, so every path that
// leaves early by an exception closes it.
struct Closer {
    db::Table& t;
    bool armed = true;
    ~Closer() {
        if (armed)
            t.close();
    }
};

} // namespace

int fillEmployeeList(db::TDDados& dm) {
    db::Table& tmp = *dm.tbTemp;
    db::Table& funcs = *dm.tbFuncs;
    // Closed first so the table can be dropped and created again under a new definition.
    tmp.close();
    Closer closeOnError{tmp};
    QList<db::FieldDef> defs;
    QList<int> source;
    for (const char* name : kEmployeeListFields) {
        const QString field = QString::fromLatin1(name);
        int width = kEmployeeListMinWidth;
        // The ninth name skips the lookup and gets index -1, so it takes the minimum width and is
        // never treated as a missing column.
        const int index = defs.size() < kEmployeeFields ? funcs.fieldIndex(field) : -1;
        if (index >= 0)
            width = std::max(width, funcs.fieldDefs().at(index).size);
        if (defs.size() < kEmployeeFields && index < 0)
            throw db::DbError(QStringLiteral("Campo '%1' não encontrado").arg(field));
        defs << db::FieldDef{field, db::FieldType::String, width, false};
        source << index;
    }
    tmp.setTableName(QStringLiteral("tmp"));
    tmp.createTable(defs);
    tmp.open();

    db::Query& qy = *dm.qySQL;
    qy.close();
    qy.setSql(QStringLiteral("select nome from empresa where codigo = :pcod"));
    // Few companies, many employees: each code is asked once.
    QHash<int, QString> companies;
    // Null or empty codes return an empty name without a query; any other code runs the query
    // once, and later employees of the same company read the cached name.
    const auto companyName = [&](const QVariant& code) -> QString {
        if (code.isNull() || code.toString().isEmpty())
            return {};
        const int pcod = code.toInt();
        auto it = companies.constFind(pcod);
        if (it != companies.constEnd())
            return *it;
        qy.close();
        qy.setParam(QStringLiteral("pcod"), pcod);
        qy.open();
        const QString nome = qy.fieldByName(QStringLiteral("nome")).asString();
        qy.close();
        companies.insert(pcod, nome);
        return nome;
    };
    const int empresaField = funcs.fieldIndex(QStringLiteral("empresa"));

    db::Database* temp = tmp.database();
    // Joins a transaction the caller already holds instead of nesting one, and then leaves both
    // commit and rollback to that caller.
    const bool ownTransaction = temp && !temp->inTransaction();
    if (ownTransaction)
        temp->begin();
    int written = 0;
    try {
        db::SideCursor side(funcs);
        QList<db::Row> page = side.first(kPageRows);
        while (!page.isEmpty()) {
            for (const db::Row& r : page) {
                tmp.append();
                for (int i = 0; i < kEmployeeFields; ++i)
                    tmp.field(i).setValue(db::valueText(r.values.value(source[i])));
                tmp.field(kEmployeeFields).setValue(companyName(r.values.value(empresaField)));
                tmp.post();
                ++written;
            }
            // A short page is the last one, which saves a query: with 1200 employees the pages are
            // 500, 500 and 200, and the loop stops after the 200. With exactly 1000, a third call
            // returns an empty page and the while condition ends the loop.
            if (page.size() < kPageRows)
                break;
            page = side.after(page.last(), kPageRows);
        }
        if (ownTransaction)
            temp->commit();
    } catch (...) {
        if (ownTransaction)
            temp->rollback();
        throw;
    }
    // Disarmed only after success, so tbTemp stays open on the filled `tmp` for the caller.
    closeOnError.armed = false;
    return written;
}

int printEmployeeList(db::TDDados& dm, const std::function<void(db::Table& tmp)>& print) {
    const int rows = fillEmployeeList(dm);
    // Created only after filling succeeds; if filling throws, fillEmployeeList's own guard has
    // already closed tbTemp.
    Closer close{*dm.tbTemp};
    dm.tbFuncs->setIndexFieldNames(QStringLiteral("nome"));
    if (print)
        print(*dm.tbTemp);
    return rows;
}

} // namespace keldo::registry
