#include "../db/test_support.h"
#include "run_keldoctl.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::keldoctl;
using Result = keldo::testing::KeldoctlResult;

namespace {

class RegistryVerbs : public ::testing::Test {
protected:
    void SetUp() override { tdb.writeAlias(); }
    int count(const QString& sql) { return tdb->scalar(sql).toInt(); }
    keldo::testing::TestDatabase tdb;
};

// The same generation as the window: eight the first time, none again; a
// year that forms no date is refused and writes nothing.
TEST_F(RegistryVerbs, HolidaysOfAYear) {
    const struct {
        QStringList args;
        int status;
        const char* out;
        int rows;
    } cases[] = {{{"holidays", "--year", "2024"}, 0, "Feriados gerados: 8\n", 8},
                 {{"holidays", "--year", "2024"}, 0, "Feriados gerados: 0\n", 8},
                 {{"holidays", "--year", "20x4"}, 1, "", 8},
                 {{"holidays"}, 2, "", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = keldoctl(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(count("select count(*) from feriados"), c.rows);
    }
}

// One employee (a matricula with a double quotation mark) or all of them,
// only when said so.
TEST_F(RegistryVerbs, MessagesForOneEmployeeOrAll) {
    tdb->exec("insert into funciona (matricula, nome, codigo) values ('7\"a', 'Ana', '1'), "
              "('8', 'Bia', '2')");
    const QStringList period{"--from", "01/03/2024", "--to", "03/03/2024", "--text", "Oi"};
    Result r = keldoctl(QStringList{"messages", "--employee", "7\"a"} + period);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Mensagens gravadas: 3\n");
    EXPECT_EQ(keldoctl(QStringList{"messages"} + period).status, 2);
    EXPECT_EQ(count("select count(*) from mens"), 3);
    r = keldoctl(QStringList{"messages", "--all"} + period);
    EXPECT_EQ(r.out, "Mensagens gravadas: 6\n");
    EXPECT_EQ(count("select count(*) from mens"), 6);
}

} // namespace
