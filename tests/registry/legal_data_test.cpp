// The employees' legal data: the check digits of CPF, PIS and CNPJ, the
// rules of saving (an employee, valid numbers, each number one employee's),
// keldoctl employee-legal and the "Dados legais" dialog.
#include "../cli/run_keldoctl.h"
#include "../db/test_support.h"
#include "db/database.h"
#include "db/schema.h"
#include "registry/TfmFuncLegal.h"
#include "registry/legal_data.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::registry;

namespace {

// Every text goes through all three validators, so each row also shows that a number of one kind
// is refused by the other two; the eleven-digit CPF and PIS never pass as each other, and the
// fourteen-digit CNPJ passes only as a CNPJ.
TEST(LegalNumbers, CheckDigits) {
    const struct {
        const char* text;
        bool cpf, pis, cnpj;
    } cases[] = {
        {"52998224725", true, false, false},     // a valid CPF
        {"52998224724", false, false, false},    // its last digit wrong
        {"52998224715", false, false, false},    // its first check digit wrong
        {"11111111111", false, false, false},    // equal digits pass the sums, not the rule
        {"00000000000", false, false, false},    //
        {"12011111112", false, true, false},     // a valid PIS (weights 3 2 9 8 7 6 5 4 3 2)
        {"12011111113", false, false, false},    //
        {"10000000040", false, true, false},     // remainder giving 10 or 11: digit 0
        {"12345678000195", false, false, true},  // a valid CNPJ
        {"12345678000190", false, false, false}, //
        {"5299822472", false, false, false},     // too short for anything
        {"5299822472a", false, false, false},    //
    };
    // The text is shown with each failed expectation, so a failing row names itself.
    for (const auto& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(validCpf(t), c.cpf) << c.text;
        EXPECT_EQ(validPis(t), c.pis) << c.text;
        EXPECT_EQ(validCnpj(t), c.cnpj) << c.text;
    }
    // The check-digit helpers take the number without its check digits: 25 is the pair that ends
    // the valid CPF 52998224725, and 2 is the single digit that ends the valid PIS 12011111112.
    EXPECT_EQ(cpfCheckDigits(u"529982247"), 25);
    EXPECT_EQ(pisCheckDigit(u"1201111111"), 2);
    // employerCnpj drops the dots, slash and dash and keeps the fourteen digits.
    EXPECT_EQ(employerCnpj("12.345.678/0001-95"), "12345678000195");
}

// Spaces and punctuation are removed before the digits are checked; blank text normalises to an
// empty string rather than being refused.
TEST(LegalNumbers, TypedTexts) {
    EXPECT_EQ(normalisedCpf(" 529.982.247-25 "), "52998224725");
    EXPECT_EQ(normalisedPis("120.11111.11-2"), "12011111112");
    EXPECT_EQ(normalisedCpf("   "), "");
    // A letter, one digit too few or too many, and equal digits must each throw, and always with
    // the same invalid-CPF text.
    for (const char* bad : {"529.982.247-2X", "5299822472", "529982247250", "111.111.111-11"}) {
        try {
            normalisedCpf(QString::fromLatin1(bad));
            // Reached only when normalisedCpf returned instead of throwing.
            ADD_FAILURE() << bad;
        } catch (const LegalDataError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(kInvalidCpfText));
        }
    }
    EXPECT_THROW(normalisedPis("12011111113"), LegalDataError);
}

// Two employees, 1001 and 1002, so that a number saved for one can be tried for the other.
class LegalData : public ::testing::Test {
protected:
    LegalData() {
        tdb->exec("insert into funciona (matricula, nome, codigo) values ('1001', 'Ana', '1'), "
                  "('1002', 'Bia', '2')");
    }
    // Gives the refusal text of a save, or an empty string when the save went through, so each
    // rule is asserted by its message.
    QString refusal(const EmployeeLegal& e) {
        try {
            saveEmployeeLegal(tdb.db(), e);
        } catch (const LegalDataError& err) {
            return err.text();
        }
        return {};
    }
    // Counts the rows of the legal table, named through the schema constant.
    int rows() {
        return tdb->scalar(QString("select count(*) from %1").arg(db::kEmployeeLegalTable)).toInt();
    }
    keldo::testing::TestDatabase tdb;
};

TEST_F(LegalData, SavedOncePerNumberAndEmployee) {
    const EmployeeLegal ana{"1001", "52998224725", "12011111112", QDate(2020, 2, 3), "Soldadora"};
    ASSERT_EQ(refusal(ana), "");
    EXPECT_EQ(readEmployeeLegal(tdb.db(), "1001"), ana);
    // Saving again replaces the row.
    EmployeeLegal changed = ana;
    changed.cargo = "Supervisora";
    ASSERT_EQ(refusal(changed), "");
    EXPECT_EQ(readEmployeeLegal(tdb.db(), "1001").cargo, "Supervisora");
    EXPECT_EQ(rows(), 1);

    // A CPF or PIS already held by another employee is refused, and the message names the holder.
    EXPECT_EQ(refusal({"1002", "52998224725", {}, {}, {}}),
              "CPF já cadastrado para o colaborador 1001!");
    EXPECT_EQ(refusal({"1002", {}, "12011111112", {}, {}}),
              "PIS já cadastrado para o colaborador 1001!");
    EXPECT_EQ(refusal({"1002", "52998224724", {}, {}, {}}), "CPF inválido!");
    EXPECT_EQ(refusal({"1002", {}, "12011111113", {}, {}}), "PIS inválido!");
    // The CPF here is valid, so the refusal can only come from the unknown matricula.
    EXPECT_EQ(refusal({"9999", "11144477735", {}, {}, {}}), "Colaborador não cadastrado: 9999");
    // Sixty-one characters, one more than the limit the message gives.
    EXPECT_EQ(refusal({"1002", {}, {}, {}, QString(61, 'x')}),
              "O cargo tem mais de 60 caracteres!");
    // None of the refused saves wrote or changed a row.
    EXPECT_EQ(rows(), 1);

    // A deleted employee's row no longer holds its numbers.
    tdb->exec("delete from funciona where matricula = '1001'");
    // With 1001 deleted, its numbers are free again and 1002 may take both.
    EXPECT_EQ(refusal({"1002", "52998224725", "12011111112", {}, {}}), "");
    // byCpf maps a number to its matricula; after the deletion it holds only 1002's entry, so the
    // deleted employee's row is not read there either.
    const LegalIdentities ids = readLegalIdentities(tdb.db());
    EXPECT_EQ(ids.byCpf.value("52998224725"), "1002");
    EXPECT_EQ(ids.byCpf.size(), 1);
}

// A second run adds nothing, because both employees already have legal data.
TEST_F(LegalData, DemoNumbersAreValidAndDistinct) {
    EXPECT_EQ(addDemoLegalData(tdb.db()), 2);
    EXPECT_EQ(addDemoLegalData(tdb.db()), 0); // each employee once
    const LegalIdentities ids = readLegalIdentities(tdb.db());
    ASSERT_EQ(ids.byCpf.size(), 2);
    ASSERT_EQ(ids.byPis.size(), 2);
    // Demo CPFs carry valid check digits and start with 999000.
    for (const QString& n : ids.byCpf.keys())
        EXPECT_TRUE(validCpf(n) && n.startsWith("999000")) << n.toStdString();
    for (const QString& n : ids.byPis.keys())
        EXPECT_TRUE(validPis(n)) << n.toStdString();
}

TEST_F(LegalData, KeldoctlSetsWhatItIsGivenAndRefusesBadValues) {
    tdb.writeAlias();
    using keldo::testing::keldoctl;
    // The CPF may be given with its punctuation and the admission date as dd/MM/yyyy; the output
    // shows the CPF as digits.
    auto r = keldoctl({"employee-legal", "1001", "--cpf", "529.982.247-25", "--admission",
                       "03/02/2020", "--role", "Soldadora"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("CPF: 52998224725"));
    // A call with only --pis keeps what the first call set, as the record read back below holds
    // all four values.
    r = keldoctl({"employee-legal", "1001", "--pis", "12011111112"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const EmployeeLegal stored = readEmployeeLegal(tdb.db(), "1001");
    EXPECT_EQ(stored, (EmployeeLegal{"1001", "52998224725", "12011111112", QDate(2020, 2, 3),
                                     "Soldadora"}));

    // Each refusal ends with status 2 and its message on the error output: bad check digits, a CPF
    // already taken, a date that does not exist, an unknown matricula and arguments that are
    // incomplete.
    const struct {
        QStringList args;
        const char* message;
    } refused[] = {
        {{"1002", "--cpf", "529.982.247-24"}, "CPF inválido!"},
        {{"1002", "--pis", "1201111111X"}, "PIS inválido!"},
        {{"1002", "--cpf", "52998224725"}, "CPF já cadastrado para o colaborador 1001!"},
        {{"1002", "--admission", "31/02/2020"}, "Data de admissão inválida"},
        {{"7777", "--role", "x"}, "Colaborador não cadastrado: 7777"},
        {{"1002", "--cpf"}, "falta o valor de --cpf"},
        {{"--cpf", "52998224725"}, "falta a MATRICULA"},
    };
    for (const auto& c : refused) {
        r = keldoctl(QStringList{"employee-legal"} + c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // 1002 reads as a record holding only its matricula, so no refused call stored anything for
    // it, and 1001 is unchanged.
    EXPECT_EQ(readEmployeeLegal(tdb.db(), "1002"), (EmployeeLegal{"1002", {}, {}, {}, {}}));
    EXPECT_EQ(readEmployeeLegal(tdb.db(), "1001"), stored);
}

TEST_F(LegalData, DialogStoresOrTellsAndStaysOpen) {
    // The prompter records the messages the dialog shows instead of showing them.
    ui::ScriptedPrompter prompter;
    saveEmployeeLegal(tdb.db(), {"1001", "52998224725", {}, {}, {}});
    TfmFuncLegal w(tdb.db(), "1002", "Bia");
    auto* cpf = w.findChild<QLineEdit*>("edCpf");
    auto* pis = w.findChild<QLineEdit*>("edPis");
    auto* admissao = w.findChild<ui::MaskEdit*>("edAdmissao");
    auto* cargo = w.findChild<QLineEdit*>("edCargo");
    auto* confirma = w.findChild<QPushButton*>("btConfirma");
    ASSERT_TRUE(cpf && pis && admissao && cargo && confirma);

    // The CPF saved for 1001 above, typed here for 1002.
    cpf->setText("529.982.247-25"); // Ana's
    confirma->click();
    // The refusal reaches the operator as one error message, and the dialog has no result yet, so
    // it stays open for a correction.
    EXPECT_EQ(prompter.texts(ui::ScriptedPrompter::Kind::Error),
              QStringList({"CPF já cadastrado para o colaborador 1001!"}));
    EXPECT_EQ(w.result(), 0);

    // The fields take the numbers punctuated; they are stored as digits and the admission as a
    // date.
    cpf->setText("111.444.777-35");
    pis->setText("120.11111.11-2");
    admissao->setText("03/02/2021");
    cargo->setText("Motorista");
    confirma->click();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(
        readEmployeeLegal(tdb.db(), "1002"),
        (EmployeeLegal{"1002", "11144477735", "12011111112", QDate(2021, 2, 3), "Motorista"}));
    // Reopened, it shows the numbers as the documents write them.
    TfmFuncLegal again(tdb.db(), "1002", "Bia");
    // The stored digits come back punctuated as the documents write them.
    EXPECT_EQ(again.findChild<QLineEdit*>("edCpf")->text(), "111.444.777-35");
    EXPECT_EQ(again.findChild<QLineEdit*>("edPis")->text(), "120.11111.11-2");
}

} // namespace
