// The logic under the employee windows: photos decoded at the box's size, and
// the data of the employee list.
#include "db/data_module.h"
#include "registry/employee_list.h"
#include "registry/employee_photo.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::TestDatabase;

namespace {

QString writeImage(const QString& file, QSize size, const char* format = "JPG") {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    EXPECT_TRUE(img.save(file, format)) << file.toStdString();
    return file;
}

// Photos fill the box on one side and keep their proportions, whatever size
// they come in; what cannot be read gives no picture rather than an error.
TEST(EmployeePhoto, FitsTheBoxKeepingItsProportions) {
    QTemporaryDir dir;
    const QSize box(120, 150);
    QFile garbage(dir.filePath("quebrada.jpg"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("\xff\xd8\xff\xe0 not really a jpeg");
    garbage.close();
    const struct {
        QString file;
        QSize expected; // invalid: no picture
    } cases[] = {
        {writeImage(dir.filePath("camera.jpg"), {4000, 3000}), {120, 90}},
        {writeImage(dir.filePath("retrato.jpg"), {300, 600}), {75, 150}},
        {writeImage(dir.filePath("pequena.bmp"), {60, 40}, "BMP"), {120, 80}},
        {dir.filePath("quebrada.jpg"), {}},
        {dir.filePath("nenhuma.jpg"), {}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QImage img = registry::decodePhoto(c.file, box);
        if (c.expected.isValid())
            EXPECT_EQ(img.size(), c.expected);
        else
            EXPECT_TRUE(img.isNull());
    }
}

// Asking again for the same unchanged file never decodes it again, a failure
// included; a file rewritten under the same name is read anew.
TEST(EmployeePhoto, SameFileIsDecodedOnce) {
    QTemporaryDir dir;
    const QString ana = writeImage(dir.filePath("ana.jpg"), {400, 300});
    const QString broken = dir.filePath("x.jpg");
    QFile(broken).open(QIODevice::WriteOnly);
    registry::PhotoLoader photos;
    const QSize box(120, 150);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(photos.load(ana, box).isNull());
        EXPECT_TRUE(photos.load(broken, box).isNull());
    }
    EXPECT_EQ(photos.decodes(), 2);
    QFile::remove(ana);
    writeImage(ana, {300, 600});
    QFile(ana).setFileTime(QDateTime::currentDateTime().addSecs(5),
                           QFileDevice::FileModificationTime);
    EXPECT_EQ(photos.load(ana, box).size(), QSize(75, 150));
    EXPECT_EQ(photos.decodes(), 3);
}

class EmployeeList : public ::testing::Test {
protected:
    EmployeeList() {
        dm.bindTemporary();
        tdb->exec("insert into empresa (codigo, nome) values (1, 'Alfa'), (2, 'Beta')");
        tdb->exec("insert into funciona (matricula, nome, codigo, empresa, cidade, obs) values "
                  "('30', 'Caio', '3', 2, 'Recife', ''), ('10', ?, '1', 1, 'Natal', ?), "
                  "('20', 'Bia', '2', 9, '', ''), ('40', 'Davi', '4', null, '', '')",
                  {longName, longObs});
        dm.tbFuncs->setIndexFieldNames("matricula");
        dm.tbFuncs->open();
    }
    QStringList tmpRows() {
        QStringList rows;
        db::Table& t = *dm.tbTemp;
        for (t.first(); !t.eof(); t.next()) {
            QStringList v;
            for (int i = 0; i < t.fieldCount(); ++i)
                v << t.field(i).asString();
            rows << v.join('|');
        }
        return rows;
    }
    const QString longName = QString(70, 'N');
    const QString longObs = QString(255, 'o');
    TestDatabase tdb;
    keldo::testing::BoundDataModule bound{tdb};
    db::TDDados& dm = *bound;
};

// One row per employee in the order tbFuncs has, the company by its name (an
// unknown code and no code give none), no value cut; tbFuncs stays on its row.
TEST_F(EmployeeList, FollowsTheTableOrderWithTheCompanyName) {
    ASSERT_TRUE(dm.tbFuncs->locate("matricula", "30"));
    EXPECT_EQ(registry::fillEmployeeList(dm), 4);
    ASSERT_TRUE(dm.tbTemp->isActive());
    EXPECT_EQ(dm.tbTemp->fieldNames(), QStringList({"matricula", "nome", "endereco", "cidade", "uf",
                                                    "telefone", "obs", "codigo", "empresa"}));
    EXPECT_EQ(tmpRows(),
              QStringList({"10|" + longName + "||Natal|||" + longObs + "|1|Alfa", "20|Bia||||||2|",
                           "30|Caio||Recife||||3|Beta", "40|Davi||||||4|"}));
    EXPECT_EQ(dm.tbFuncs->fieldByName("matricula").asString(), "30");
    EXPECT_EQ(dm.qySQL->sql(), "select nome from empresa where codigo = :pcod");
}

// The entry prints the list in the order tbFuncs had, then leaves tbFuncs in
// name order; tmp is made anew each time and closed after printing, even
// when printing fails.
TEST_F(EmployeeList, PrintingLeavesNameOrderAndClosesTheList) {
    QStringList printed;
    dm.tbFuncs->setIndexFieldNames("nome");
    EXPECT_EQ(registry::printEmployeeList(dm,
                                          [&](db::Table& tmp) {
                                              EXPECT_EQ(&tmp, dm.tbTemp);
                                              EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "nome");
                                              printed = tmpRows();
                                          }),
              4);
    ASSERT_EQ(printed.size(), 4);
    EXPECT_TRUE(printed[0].startsWith("20|Bia"));
    EXPECT_TRUE(printed[3].startsWith("10|NNN"));
    EXPECT_FALSE(dm.tbTemp->isActive());

    tdb->exec("delete from funciona where matricula in ('10', '20')");
    dm.tbFuncs->refresh();
    EXPECT_THROW(registry::printEmployeeList(
                     dm, [](db::Table&) { throw db::DbError("impressora desligada"); }),
                 db::DbError);
    EXPECT_FALSE(dm.tbTemp->isActive());
    dm.tbTemp->open();
    EXPECT_EQ(dm.tbTemp->recordCount(), 2);
}

} // namespace
