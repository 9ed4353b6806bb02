/*
 * Exercises Table, Query, DataSource and SideCursor against a TestDatabase. It covers cursor
 * movement with eof and bof, index orders that ignore case and accents, key lookup, edit, insert,
 * post and cancel states, events, field widths and types, master-detail parameters and streamed
 * queries. Most tests share a fixture that opens funciona as funcs. Helpers append employees and
 * walk a dataset forward or backward into a string list. Reversing walkBack's list must give
 * walk's list, which checks that the cursor agrees in both directions.
 */
#include "db/dataset.h"
#include "db/schema.h"
#include "test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace keldo::db;
using keldo::testing::TestDatabase;

namespace {

// Appends and posts one employee. An empty codigo falls back to the matricula, so callers that
// need a distinct code pass one.
void addEmployee(Table& t, const QString& mat, const QString& nome, const QString& codigo = {}) {
    t.append();
    t.fieldByName("matricula").setValue(mat);
    t.fieldByName("nome").setValue(nome);
    t.fieldByName("codigo").setValue(codigo.isEmpty() ? mat : codigo);
    t.post();
}

// Starts at first() and stops once next() has moved past the last row, taking the field from each
// row exactly once.
QStringList walk(DataSet& ds, const QString& field) {
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.fieldByName(field).asString();
    return out;
}

// Mirrors walk from last() back to before the first row, so its list comes out in reverse order.
QStringList walkBack(DataSet& ds, const QString& field) {
    QStringList out;
    for (ds.last(); !ds.bof(); ds.prior())
        out << ds.fieldByName(field).asString();
    return out;
}

class DataSetTest : public ::testing::Test {
protected:
    TestDatabase tdb;
    Table funcs;
    // The name, database and table are set before open(), which reads the table.
    void SetUp() override {
        funcs.setObjectName("tbFuncs");
        funcs.setDatabase(&tdb.db());
        funcs.setTableName("funciona");
        funcs.open();
    }
};

TEST_F(DataSetTest, NameOrderIgnoresCaseAndAccentsBothWays) {
    funcs.setIndexFieldNames("nome");
    addEmployee(funcs, "3", "Bruno");
    addEmployee(funcs, "1", "álvaro");
    addEmployee(funcs, "2", "Alvaro");
    addEmployee(funcs, "4", "ÉDSON");
    addEmployee(funcs, "5", "carla");
    QStringList names = walk(funcs, "nome");
    ASSERT_EQ(names.size(), 5);
    // Under the name index álvaro and Alvaro compare equal, so their order is not fixed and either
    // order is accepted. The rest must follow as Bruno, carla, ÉDSON, ignoring case and accents.
    EXPECT_TRUE(QSet<QString>({names[0], names[1]}) == QSet<QString>({"álvaro", "Alvaro"}));
    EXPECT_EQ(names.mid(2), QStringList({"Bruno", "carla", "ÉDSON"}));
    QStringList back = walkBack(funcs, "nome");
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, names);
}

TEST_F(DataSetTest, CursorWalksPastItsPageAndSeesRowsOfOtherPrograms) {
    funcs.setIndexFieldNames("matricula");
    // The 130 keys are zero-padded to three digits, so string order is numeric order from 000 to
    // 129.
    for (int i = 0; i < 130; ++i)
        addEmployee(funcs, QString::asprintf("%03d", i), QString("Nome %1").arg(i));
    QStringList all = walk(funcs, "matricula");
    ASSERT_EQ(all.size(), 130);
    EXPECT_EQ(all.first(), "000");
    EXPECT_EQ(all.last(), "129");
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(walkBack(funcs, "matricula").size(), 130);

    // Another connection appends while the cursor stands in the middle.
    funcs.first();
    // moveBy(60) from the first row lands on the 61st row, whose key is 060.
    funcs.moveBy(60);
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "060");
    auto other = tdb.connectAgain();
    // The row comes from another connection after the cursor opened, and it sorts after 129.
    // Walking on must still reach it, and recordCount must give 130 + 1 = 131.
    other->exec("INSERT INTO funciona (matricula, nome, codigo) VALUES ('999', 'Z', '999')");
    QString lastSeen;
    while (!funcs.eof()) {
        lastSeen = funcs.fieldByName("matricula").asString();
        funcs.next();
    }
    EXPECT_EQ(lastSeen, "999");
    EXPECT_EQ(funcs.recordCount(), 131);
}

TEST_F(DataSetTest, EofAndBofFollowTheEnds) {
    // On an empty table eof and bof are both true and fields read as null; an empty integer reads
    // as 0.
    EXPECT_TRUE(funcs.isEmpty());
    EXPECT_TRUE(funcs.eof());
    EXPECT_TRUE(funcs.bof());
    EXPECT_TRUE(funcs.fieldByName("nome").isNull());
    EXPECT_EQ(funcs.fieldByName("empresa").asInteger(), 0);
    addEmployee(funcs, "1", "A");
    addEmployee(funcs, "2", "B");
    funcs.setIndexFieldNames("matricula");
    funcs.first();
    EXPECT_TRUE(funcs.bof());
    EXPECT_FALSE(funcs.eof());
    funcs.next();
    EXPECT_FALSE(funcs.eof());
    funcs.next(); // past the last row: eof, the last row stays current
    EXPECT_TRUE(funcs.eof());
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "2");
    // From eof the current row is still 2, so prior moves to 1. A second prior sets bof and stays
    // on 1.
    funcs.prior();
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "1");
    funcs.prior();
    EXPECT_TRUE(funcs.bof());
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "1");
}

TEST_F(DataSetTest, CurrentRowAndOrderAreSharedThroughTheComponent) {
    addEmployee(funcs, "20", "Ana");
    addEmployee(funcs, "10", "Carlos");
    addEmployee(funcs, "30", "Bia");
    // One window orders and moves...
    funcs.setIndexFieldNames("nome");
    // The lowercase key finds Bia because the name index compares without case.
    ASSERT_TRUE(funcs.findKey({"bia"})); // the name index finds without case
    // ...another window sees the same row, and a new order keeps it current.
    Table* seenByOtherWindow = &funcs;
    EXPECT_EQ(seenByOtherWindow->fieldByName("matricula").asString(), "30");
    // Changing the order keeps row 30 current. In matricula order it is last, so next reaches eof
    // and prior reaches 20.
    seenByOtherWindow->setIndexFieldNames("matricula");
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "30");
    funcs.next();
    EXPECT_TRUE(funcs.eof());
    funcs.prior();
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "20");
}

TEST_F(DataSetTest, FindKeyAndFindNearest) {
    funcs.setIndexFieldNames("nome");
    addEmployee(funcs, "1", "Alvaro");
    addEmployee(funcs, "2", "Bruno");
    addEmployee(funcs, "3", "Carla");
    // findNearest moves to the first row at or after the key in index order. "br" lands on Bruno,
    // and "BS" sorts after Bruno, so it lands on Carla.
    funcs.findNearest({"br"});
    EXPECT_EQ(funcs.fieldByName("nome").asString(), "Bruno");
    funcs.findNearest({"BS"});
    EXPECT_EQ(funcs.fieldByName("nome").asString(), "Carla");
    funcs.findNearest({"BRUNO"}); // a whole key is at the key itself
    EXPECT_EQ(funcs.fieldByName("nome").asString(), "Bruno");
    funcs.findNearest({"zz"}); // nothing at or after: the last row
    EXPECT_EQ(funcs.fieldByName("nome").asString(), "Carla");
    // findKey needs a whole key, so a prefix fails and the cursor stays where it was.
    EXPECT_FALSE(funcs.findKey({"Bru"}));
    EXPECT_EQ(funcs.fieldByName("nome").asString(), "Carla"); // stayed put
    funcs.setIndexFieldNames("matricula");
    EXPECT_TRUE(funcs.findKey({"2"}));
    EXPECT_EQ(funcs.fieldByName("nome").asString(), "Bruno");
    // With both options set, the lowercase partial value alv finds Alvaro, matricula 1.
    EXPECT_TRUE(funcs.locate("nome", "alv", {true, true}));
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "1");
    EXPECT_FALSE(funcs.locate("nome", "Nobody"));
}

TEST_F(DataSetTest, CheckBrowseModeStoresChangedRowsAndDropsUntouchedOnes) {
    addEmployee(funcs, "1", "Ana");
    funcs.edit();
    funcs.fieldByName("nome").setValue("Ana Maria");
    // Moving while in Edit posts the change first, so the database already holds the new name.
    funcs.first(); // moving stores the change
    EXPECT_EQ(funcs.state(), DataSetState::Browse);
    EXPECT_EQ(tdb->scalar("SELECT nome FROM funciona").toString(), "Ana Maria");

    // checkBrowseMode drops an inserted row with no field set and returns to the row that was
    // current before.
    funcs.insert(); // an untouched new row is dropped
    funcs.checkBrowseMode();
    EXPECT_EQ(funcs.state(), DataSetState::Browse);
    EXPECT_EQ(funcs.recordCount(), 1);
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "1");

    funcs.insert();
    funcs.fieldByName("matricula").setValue("2");
    funcs.fieldByName("nome").setValue("Bia");
    funcs.fieldByName("codigo").setValue("2");
    // A new row with values set is posted by checkBrowseMode and stays current, so the count
    // becomes 2.
    funcs.checkBrowseMode();
    EXPECT_EQ(funcs.recordCount(), 2);
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "2");

    funcs.edit();
    funcs.fieldByName("nome").setValue("Outra");
    // cancel discards the edit and restores the stored value.
    funcs.cancel();
    EXPECT_EQ(funcs.fieldByName("nome").asString(), "Bia");
}

TEST_F(DataSetTest, KeyViolationSaysSoAndLeavesTheRowInInsert) {
    addEmployee(funcs, "1", "Ana");
    funcs.insert();
    funcs.fieldByName("matricula").setValue("1");
    funcs.fieldByName("nome").setValue("Outra");
    try {
        // The post fails because matricula 1 already exists; the error is flagged as a key
        // violation and carries the fixed Portuguese text.
        funcs.post();
        FAIL() << "a duplicate key was stored";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isKeyViolation());
        EXPECT_TRUE(e.text().startsWith(
            QString::fromUtf8("Violação de chave: já existe um registro com essa chave.")));
    }
    // After the failed post the row stays in Insert with its typed values, so the user can correct
    // the key or cancel. Cancelling leaves one row.
    EXPECT_EQ(funcs.state(), DataSetState::Insert);
    EXPECT_EQ(funcs.fieldByName("nome").asString(), "Outra");
    funcs.cancel();
    EXPECT_EQ(funcs.recordCount(), 1);
}

TEST_F(DataSetTest, EventsRunInOrderAndBeforeHandlersCanAbandon) {
    QStringList log;
    // afterInsert runs inside insert(), so the value set here is visible as soon as insert
    // returns.
    funcs.afterInsert = [&](DataSet& ds) {
        log << "afterInsert";
        ds.fieldByName("acesso").setValue(0);
    };
    // Throwing Abort from beforePost abandons the post without storing, and the state stays
    // Insert.
    funcs.beforePost = [&](DataSet& ds) {
        log << "beforePost";
        if (ds.fieldByName("nome").asString().isEmpty())
            throw Abort();
    };
    funcs.beforeDelete = [&](DataSet&) { log << "beforeDelete"; };
    DataSource ds;
    ds.setDataSet(&funcs);
    QList<int> changes;
    // onDataChange gets a field index for a single-field change and -1 for a change of the whole
    // row; both must occur.
    ds.onDataChange = [&](DataSource&, int f) { changes << f; };

    funcs.insert();
    EXPECT_TRUE(funcs.fieldByName("acesso").value() == QVariant(0));
    funcs.fieldByName("matricula").setValue("7");
    funcs.fieldByName("codigo").setValue("7");
    EXPECT_THROW(funcs.post(), Abort);
    EXPECT_EQ(funcs.state(), DataSetState::Insert);
    funcs.fieldByName("nome").setValue("Sete");
    funcs.post();
    funcs.deleteRecord();
    // beforePost appears twice: once for the abandoned post and once for the stored one.
    EXPECT_EQ(log, QStringList({"afterInsert", "beforePost", "beforePost", "beforeDelete"}));
    EXPECT_TRUE(funcs.isEmpty());
    EXPECT_TRUE(changes.contains(funcs.fieldIndex("nome")));
    EXPECT_TRUE(changes.contains(-1));
}

TEST_F(DataSetTest, WidthsCutTextAndEmptyTextIsEmpty) {
    Table faixa;
    faixa.setDatabase(&tdb.db());
    faixa.setTableName("faixa");
    faixa.open();
    faixa.append();
    // Cod_faixa is cut to three characters ("0071" gives "007") and Descricao to 30. An empty
    // string is stored as null.
    faixa.fieldByName("Cod_faixa").setValue("0071");
    faixa.fieldByName("Descricao").setValue(QString(40, 'X'));
    faixa.fieldByName("Horaini").setValue("");
    faixa.post();
    EXPECT_EQ(faixa.fieldByName("Cod_faixa").asString(), "007");
    EXPECT_EQ(faixa.fieldByName("Descricao").asString().size(), 30);
    EXPECT_TRUE(faixa.fieldByName("Horaini").value().isNull());
    EXPECT_EQ(faixa.fieldByName("Domingo").asInteger(), 0);
    faixa.edit();
    // Putting non-numeric text into an integer field raises DbError instead of storing it.
    EXPECT_THROW(faixa.fieldByName("Domingo").setValue("abc"), DbError);
}

TEST_F(DataSetTest, DeletingMovesToTheNextRowOrTheLast) {
    funcs.setIndexFieldNames("matricula");
    for (const char* m : {"1", "2", "3"})
        addEmployee(funcs, m, m);
    ASSERT_TRUE(funcs.findKey({"2"}));
    // Deleting 2 moves to the next row, 3. Deleting 3, now last, moves to the new last row, 1.
    // Deleting 1 empties the table and leaves it at eof.
    funcs.deleteRecord();
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "3");
    funcs.deleteRecord();
    EXPECT_EQ(funcs.fieldByName("matricula").asString(), "1");
    funcs.deleteRecord();
    EXPECT_TRUE(funcs.isEmpty());
    EXPECT_TRUE(funcs.eof());
}

TEST_F(DataSetTest, DatesAndTimesRoundTrip) {
    Table reg;
    reg.setDatabase(&tdb.db());
    reg.setTableName("registro");
    reg.open();
    reg.append();
    reg.fieldByName("matricula").setValue("1");
    reg.fieldByName("data").setValue(QDate(2026, 3, 5));
    // A time without seconds is read back with them: 08:07 becomes 08:07:00, and dates read as
    // dd/MM/yyyy text.
    reg.fieldByName("hora").setValue("08:07");
    reg.post();
    EXPECT_EQ(reg.fieldByName("data").asDate(), QDate(2026, 3, 5));
    EXPECT_EQ(reg.fieldByName("data").asString(), "05/03/2026");
    EXPECT_EQ(reg.fieldByName("hora").asString(), "08:07:00");
    Table an;
    an.setDatabase(&tdb.db());
    an.setTableName("anormal");
    an.open();
    an.append();
    an.fieldByName("contador").setValue(1);
    an.fieldByName("datahora").setValue(QDateTime(QDate(2026, 1, 2), QTime(23, 59, 58)));
    an.post();
    // refresh reads the row back from the database, so the check covers the stored form of the
    // date and time.
    an.refresh();
    EXPECT_EQ(an.fieldByName("datahora").asDateTime(),
              QDateTime(QDate(2026, 1, 2), QTime(23, 59, 58)));
    // Comparisons and between work on the stored form.
    EXPECT_EQ(tdb->scalar("SELECT count(*) FROM registro WHERE data BETWEEN ? AND ?",
                          {QDate(2026, 3, 5), QDate(2026, 3, 5)})
                  .toInt(),
              1);
}

TEST_F(DataSetTest, QueryTakesParametersFromItsMasterAndFollowsIt) {
    funcs.setIndexFieldNames("matricula");
    addEmployee(funcs, "1", "Ana");
    addEmployee(funcs, "2", "Bia");
    tdb->exec("INSERT INTO registro (matricula, data, hora) VALUES "
              "('1', '2026-03-05', '08:00:00'), ('1', '2026-03-05', '12:00:00'), "
              "('2', '2026-03-05', '09:00:00'), ('1', '2026-03-06', '08:00:00')");
    DataSource dsFuncs;
    dsFuncs.setDataSet(&funcs);
    Query pontos;
    pontos.setDatabase(&tdb.db());
    // The parts are joined into one statement. Parameter names match without case, so DiaPonto
    // fills :diaponto. MATRICULA is left to the master, and its value comes from the master's
    // current row.
    pontos.setSql(QStringList{"Select * from registro where",
                              ":MATRICULA = matricula and data = "
                              ":diaponto",
                              "order by hora"});
    pontos.setMasterSource(&dsFuncs);
    pontos.setParam("DiaPonto", QDate(2026, 3, 5));
    ASSERT_EQ(pontos.params().size(), 2);
    funcs.first();
    pontos.open();
    EXPECT_EQ(walk(pontos, "hora"), QStringList({"08:00:00", "12:00:00"}));
    EXPECT_EQ(pontos.fieldByName("data").asDate(), QDate(2026, 3, 5));
    // Moving the master reopens the detail for matricula 2, which has one row on that day.
    funcs.next(); // the detail follows the master's row
    EXPECT_EQ(walk(pontos, "hora"), QStringList({"09:00:00"}));
    // The query cannot be edited, and asking for an unknown parameter raises DbError.
    EXPECT_THROW(pontos.edit(), DbError);
    EXPECT_THROW(pontos.paramByName("nada"), DbError);

    Query apaga;
    apaga.setDatabase(&tdb.db());
    apaga.setSql("Delete from registro Where ((matricula = :MAT) and (data between :dini and "
                 ":dfim))");
    apaga.setParam("MAT", "1");
    apaga.setParam("DINI", QDate(2026, 3, 5));
    apaga.setParam("DFIM", QDate(2026, 3, 6));
    // execSql returns the affected row count: matricula 1 has three rows between 5 and 6 March.
    EXPECT_EQ(apaga.execSql(), 3);
}

TEST(ParamParser, SkipsQuotedTextCastsAndComments) {
    QStringList names;
    // Only :A1 and :b_2 become placeholders. The quoted text, the :: cast, the -- comment and
    // '10:30' are kept as written.
    QString sql = parseParams("select ':x', \"a:b\", c::text -- :no\n from t where a = :A1 and "
                              "b = :b_2 and t = '10:30'",
                              &names);
    EXPECT_EQ(names, QStringList({"A1", "b_2"}));
    EXPECT_EQ(sql, "select ':x', \"a:b\", c::text -- :no\n from t where a = ? and b = ? and t = "
                   "'10:30'");
}

TEST_F(DataSetTest, UnidirectionalQueryStreamsAndRefusesToGoBack) {
    for (int i = 0; i < 5; ++i)
        addEmployee(funcs, QString::number(i), "N");
    Query q;
    q.setDatabase(&tdb.db());
    q.setUnidirectional(true);
    q.setSql("select matricula from funciona order by matricula");
    q.open();
    // walk calls first() before any row is read, which is allowed; after the walk, going back to
    // the first row throws.
    EXPECT_EQ(walk(q, "matricula"), QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_THROW(q.first(), DbError);
}

} // namespace

// Rows whose first order field is empty lie at one end of the order (the
// start on SQLite, the end on PostgreSQL); walking and side reads cross them
// from a row holding a value, both ways, with the cache of the cursor's page
// and without it.
TEST(DataSetOrder, EmptyLeadingValuesAreWalkedAndReadAroundOnEitherEngine) {
    TestDatabase tdb;
    Table t;
    t.setDatabase(&tdb.db());
    t.setTableName("ordem");
    // k is five characters wide, enough for keys such as k119.
    t.createTable({{"k", FieldType::String, 5}, {"n", FieldType::Integer}});
    for (int i = 0; i < 120; ++i)
        tdb->exec(
            "INSERT INTO ordem (k, n) VALUES (?, ?)",
            {i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("k%1").arg(i, 3, 10, QChar('0'))),
             i});
    t.setIndexFieldNames("k");
    t.open();
    const QStringList forward = walk(t, "n");
    ASSERT_EQ(forward.size(), 120);
    QStringList back = walkBack(t, "n");
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, forward);

    // From every 7th row, the side cursor gives the rows the walk gives.
    SideCursor side(t);
    t.first();
    for (int at = 0; at < 120; ++at, t.next()) {
        // Only positions 0, 7, 14, … 119 are checked.
        if (at % 7)
            continue;
        SCOPED_TRACE(at);
        const Row here = t.currentRow();
        QStringList after, before;
        for (const Row& r : side.after(here, 60))
            after << r.values[1].toString();
        for (const Row& r : side.before(here, 60))
            before << r.values[1].toString();
        EXPECT_EQ(after, forward.mid(at + 1, 60));
        // before gives up to 60 earlier rows in forward order. At 7 it is forward.mid(0, 7); at 70
        // it is forward.mid(10, 60).
        EXPECT_EQ(before, forward.mid(std::max(0, at - 60), std::min(at, 60)));
        // position returns the row's zero-based place in the order.
        EXPECT_EQ(side.position(here), at);
    }
    QStringList firstRows, lastRows;
    for (const Row& r : side.first(5))
        firstRows << r.values[1].toString();
    for (const Row& r : side.last(5))
        lastRows << r.values[1].toString();
    EXPECT_EQ(firstRows, forward.mid(0, 5));
    EXPECT_EQ(lastRows, forward.mid(115));
}

// A query streamed one way hands each row with its fields typed, keeps none,
// and stops when told; the parameters are bound as for open().
TEST(QueryStream, ForEachRowHandsTypedRowsAndStopsWhenTold) {
    TestDatabase tdb;
    tdb->exec("INSERT INTO registro (matricula, data, hora) VALUES "
              "('1', '2026-03-05', '08:00:00'), ('1', '2026-03-05', '12:00:00'), "
              "('2', '2026-03-05', '09:00:00'), ('1', '2026-03-06', '08:00:00')");
    Query q;
    q.setDatabase(&tdb.db());
    q.setSql("select data, hora from registro where matricula = :mat order by data, hora");
    q.setParam("mat", "1");
    QList<QTime> times;
    // Three rows have matricula 1, so three are handed. data arrives as a QDate, not as text.
    EXPECT_EQ(q.forEachRow([&](const Row& r) {
        EXPECT_EQ(r.values[0].typeId(), QMetaType::QDate);
        times << r.values[1].toTime();
        return true;
    }),
              3);
    EXPECT_EQ(times, QList<QTime>({QTime(8, 0), QTime(12, 0), QTime(8, 0)}));
    // After streaming, the query is no longer open.
    EXPECT_FALSE(q.isActive());
    // Returning false from the first call stops the stream, so only one row is counted.
    EXPECT_EQ(q.forEachRow([](const Row&) { return false; }), 1);
}
