/*
 * Builds the "Dados legais" dialog for one employee. legal_ is read in the initialiser, before any
 * widget is built, and the fields are filled from it through formatCpf and formatPis.
 * ConfirmaClick checks the typed values on a copy of legal_ and stores that copy with
 * saveEmployeeLegal. legal_ changes only after a successful save, and the dialog is accepted only
 * then.
 */
#include "TfmFuncLegal.h"

#include "db/errors.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::registry {
namespace {

constexpr const char* kDateMask = "!90/90/0000;1;_";

// Builds a plain line edit with its object name, a length limit and a UTF-8 tooltip.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength, const char* hint) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setToolTip(QString::fromUtf8(hint));
    return e;
}

} // namespace

// The read happens in the initialiser list, so a db::DbError leaves the constructor before any
// widget exists.
TfmFuncLegal::TfmFuncLegal(db::Database& db, const QString& matricula, const QString& nome,
                           QWidget* parent)
    : FixedDialog(parent), db_(db), legal_(readEmployeeLegal(db, matricula)) {
    setObjectName(QStringLiteral("fmFuncLegal"));
    setWindowTitle(QStringLiteral("Dados legais"));

    auto* who = new QLabel(QStringLiteral("%1 - %2").arg(matricula, nome), this);
    who->setObjectName(QStringLiteral("lbColaborador"));
    // Fourteen characters fit a CPF written with its dots and dash, 000.000.000-00, and the same
    // limit is used for PIS.
    edCpf = edit(this, "edCpf", 14, "CPF do colaborador, com ou sem pontuação");
    edPis = edit(this, "edPis", 14, "PIS/PASEP/NIT do colaborador, com ou sem pontuação");
    edAdmissao = new ui::MaskEdit(QString::fromLatin1(kDateMask), this);
    edAdmissao->setObjectName(QStringLiteral("edAdmissao"));
    edAdmissao->setToolTip(QString::fromUtf8("Data de admissão"));
    edCargo = edit(this, "edCargo", kRoleWidth, "Cargo ou função do colaborador");
    edCargo->setMinimumWidth(edCargo->fontMetrics().averageCharWidth() * 40);

    edCpf->setText(formatCpf(legal_.cpf));
    edPis->setText(formatPis(legal_.pis));
    // An invalid date, meaning none was stored, leaves the masked field blank.
    if (legal_.admissao.isValid())
        edAdmissao->setText(legal_.admissao.toString(QStringLiteral("dd/MM/yyyy")));
    edCargo->setText(legal_.cargo);

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Colaborador"), who);
    form->addRow(QStringLiteral("CPF"), edCpf);
    form->addRow(QStringLiteral("PIS/PASEP/NIT"), edPis);
    form->addRow(QString::fromUtf8("Admissão"), edAdmissao);
    form->addRow(QStringLiteral("Cargo"), edCargo);

    btConfirma = ui::button(this, "btConfirma", QStringLiteral("&Confirma"),
                            QStringLiteral("Grava os dados legais"));
    btConfirma->setDefault(true);
    btCancela = ui::button(this, "btCancela", QStringLiteral("&Cancela"),
                           QStringLiteral("Fecha sem gravar"));
    connect(btConfirma, &QPushButton::clicked, this, &TfmFuncLegal::ConfirmaClick);
    connect(btCancela, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btConfirma);
    buttons->addWidget(btCancela);

    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(buttons);
    finishLayout(ui::Placement::Designed);
}

// typed starts as a copy of legal_, so a refused value changes nothing stored or kept.
void TfmFuncLegal::ConfirmaClick() {
    EmployeeLegal typed = legal_;
    // wrong follows the field being checked at each moment; a LegalDataError thrown while it is
    // set puts the focus back on that field.
    QWidget* wrong = nullptr;
    try {
        wrong = edCpf;
        typed.cpf = normalisedCpf(edCpf->text());
        wrong = edPis;
        typed.pis = normalisedPis(edPis->text());
        wrong = edAdmissao;
        // A blank admission field stores no date. A date like "31/02/2026" passes the mask, but
        // QDate::fromString rejects it and the error names the text.
        typed.admissao = QDate();
        if (!edAdmissao->isBlank()) {
            typed.admissao = QDate::fromString(edAdmissao->text(), QStringLiteral("dd/MM/yyyy"));
            if (!typed.admissao.isValid())
                throw LegalDataError(
                    QString::fromUtf8("Data de admissão inválida: %1").arg(edAdmissao->text()));
        }
        // Cleared before the job title and the save, so a refusal from saveEmployeeLegal is shown
        // without moving the focus.
        wrong = nullptr;
        typed.cargo = edCargo->text().trimmed();
        saveEmployeeLegal(db_, typed);
    } catch (const LegalDataError& e) {
        ui::Prompter::current().error(this, e.text());
        if (wrong)
            wrong->setFocus();
        return;
    } catch (const db::DbError& e) {
        ui::Prompter::current().error(this, e.text());
        return;
    }
    legal_ = typed;
    accept();
}

} // namespace keldo::registry
