/*
 * Drives the tool's employee export and import verbs against a test database whose alias SetUp
 * writes, checking stdout, stderr, exit status and table contents. Export writes one fixed-width
 * record per employee of the named company. Import reads records back by the column positions and
 * widths in KELDO32.INI's CORDENADAS section, which setColumns writes before each import. The
 * tests cover a round trip with duplicates, an import stopped partway across its thousand-row
 * batches, and refusals that go to stderr alone.
 */
#include "../db/test_support.h"
#include "platform/ini_file.h"
#include "run_keldoctl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::keldoctl;
using Result = keldo::testing::KeldoctlResult;

namespace {

class EmployeeVerbs : public ::testing::Test {
protected:
    void SetUp() override { tdb.writeAlias(); }
    // Builds paths inside the test database's root folder.
    QString path(const QString& name) const { return QDir(tdb.root()).filePath(name); }
    // Counts funciona rows through the test's own connection, not the tool's.
    int employees() { return tdb->scalar("select count(*) from funciona").toInt(); }
    // Positions are 1-based, and all six values are passed as strings, so a test can also store a
    // non-integer to provoke a settings error.
    void setColumns(const char* posNome, const char* tamNom, const char* posMat, const char* tamMat,
                    const char* posCod, const char* tamCod) {
        platform::IniFile ini("KELDO32.INI");
        ini.writeString("CORDENADAS", "POSNOME", posNome);
        ini.writeString("CORDENADAS", "TAMNOM", tamNom);
        ini.writeString("CORDENADAS", "POSMAT", posMat);
        ini.writeString("CORDENADAS", "TAMMAT", tamMat);
        ini.writeString("CORDENADAS", "POScod", posCod);
        ini.writeString("CORDENADAS", "TAMcod", tamCod);
    }
    keldo::testing::TestDatabase tdb;
};

TEST_F(EmployeeVerbs, ExportThenImportIntoAnEmptyRegistry) {
    tdb->exec("insert into empresa (codigo, nome) values (1, 'Alfa'), (2, 'Beta')");
    tdb->exec("insert into funciona (matricula, codigo, nome, empresa) values "
              "('10', '100', 'Ana', 1), ('20', '200', 'Bruno', 2), ('30', '300', 'Carla', 2)");
    // The --out value beta gains a .txt extension, going by the file checked below.
    Result beta = keldoctl({"export-employees", "--company", "Beta", "--out", path("beta")});
    ASSERT_EQ(beta.status, 0) << beta.err.toStdString();
    EXPECT_EQ(beta.out, "Colaboradores exportados: 2\n");
    // Two employees of Beta at 112 bytes each; Alfa's Ana is left out.
    EXPECT_EQ(QFileInfo(path("beta.txt")).size(), 2 * 112);
    // An unknown company fails with status 1 and leaves no file behind.
    Result unknown = keldoctl({"export-employees", "--company", "Gama", "--out", path("gama")});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err,
              QString::fromUtf8("Empresa não encontrada: \"Gama\"; nada foi exportado.\n"));
    EXPECT_FALSE(QFileInfo::exists(path("gama.txt")));

    tdb->exec("delete from funciona");
    // Name from column 41 for 70, matricula from 1 for 20, code from 21 for 20: the layout the
    // export is read back with.
    setColumns("41", "70", "1", "20", "21", "20");
    Result in = keldoctl({"import-employees", "--file", path("beta.txt")});
    ASSERT_EQ(in.status, 0) << in.err.toStdString();
    EXPECT_EQ(in.out, "Colaboradores cadastrados: 2\n");
    EXPECT_EQ(tdb->scalar("select nome from funciona where matricula = '30'").toString(), "Carla");
    // A second import of the same file stores nothing, and the registry still holds exactly two
    // employees.
    Result again = keldoctl({"import-employees", "--file", path("beta.txt")});
    EXPECT_EQ(again.out, "Colaboradores cadastrados: 0\n");
    EXPECT_EQ(employees(), 2);
}

// Rows go in a thousand to a transaction; a line that stops the import
// keeps every employee before it, in full and partial batches alike, and a
// NUL byte is never stored inside a matricula.
TEST_F(EmployeeVerbs, AStoppingLineKeepsEveryEmployeeBeforeItAcrossBatches) {
    setColumns("11", "10", "1", "10", "1", "10");
    struct Case {
        const char* what;
        int stopAt; // the 1-based line that stops the import
        QByteArray bad;
        QString message;
    } cases[] = {
        {"empty name", 2100, QByteArray("0000002100"),
         QString::fromUtf8("Digite um nome para esse colaborador!")},
        {"NUL byte", 1001, QByteArray("00000\0001001Nome", 19),
         QString::fromUtf8("A linha 1001 de %1 contém um caractere nulo; a importação parou nela.")
             .arg(path("grande.txt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tdb->exec("delete from funciona");
        {
            QFile f(path("grande.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // 2500 lines, every one well-formed except the one at stopAt.
            for (int i = 1; i <= 2500; ++i)
                f.write(i == c.stopAt ? c.bad + "\r\n"
                                      : QString::asprintf("%010dNome %d\r\n", i, i).toLatin1());
        }
        Result r = keldoctl({"import-employees", "--file", path("grande.txt")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message + QString::fromUtf8("\nImportação interrompida na linha %1; "
                                                       "colaboradores cadastrados antes dela: %2\n")
                                         .arg(c.stopAt)
                                         .arg(c.stopAt - 1));
        // Exactly stopAt - 1 rows remain: for 2100 that is two full batches of 1000 plus 99 of a
        // third, and for 1001 one full batch.
        EXPECT_EQ(employees(), c.stopAt - 1);
        // Zero-padding makes text order match numeric order, so the maximum matricula is the last
        // line before the stop, 0000001000 when stopAt is 1001.
        EXPECT_EQ(tdb->scalar("select max(matricula) from funciona").toString(),
                  QString::asprintf("%010d", c.stopAt - 1));
    }
}

TEST_F(EmployeeVerbs, RefusalsAndBadSettingsGoToStderr) {
    {
        QFile f(path("lista.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1  Ana\r\n2\r\n3  Caio\r\n");
    }
    // Matricula in columns 1 to 3, name from column 4: the second line, 2 alone, has no name, so
    // the import stops there after storing Ana.
    setColumns("4", "10", "1", "3", "1", "3");
    Result r = keldoctl({"import-employees", "--file", path("lista.txt")});
    EXPECT_EQ(r.status, 1);
    // Nothing reaches stdout: the refusal and the summary both go to stderr.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, QString::fromUtf8("Digite um nome para esse colaborador!\n"
                                       "Importação interrompida na linha 2; colaboradores "
                                       "cadastrados antes dela: 1\n"));
    EXPECT_EQ(employees(), 1);

    // um is not an integer, so the position setting itself is refused with its own message.
    setColumns("4", "10", "um", "3", "1", "3");
    Result bad = keldoctl({"import-employees", "--file", path("lista.txt")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, QString::fromUtf8("Posição da matrícula não é um valor inteiro válido!\n"));

    setColumns("4", "10", "1", "3", "1", "3");
    // A file that does not exist fails with a message naming its path.
    Result missing = keldoctl({"import-employees", "--file", path("nada.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(path("nada.txt"))) << missing.err.toStdString();
}

} // namespace
