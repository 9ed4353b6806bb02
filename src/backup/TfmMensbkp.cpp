/*
 * Builds the modal box where the operator types why a database is being mailed: a plain-text memo
 * inside a captioned group, with OK and Cancelar below it wired to accept and reject. The caller
 * runs it and, once it closes with OK, reads the typed body through text().
 */
#include "backup/TfmMensbkp.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::backup {

TfmMensbkp::TfmMensbkp(QWidget* parent) : FixedDialog(parent) {
    setObjectName(QStringLiteral("fmMensbkp"));
    setWindowTitle(QStringLiteral("Mensagem"));
    auto* group =
        new QGroupBox(QString::fromUtf8("Descreva o motivo do envio deste banco de dados "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    Memo1 = new QPlainTextEdit(group);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    auto* gl = new QVBoxLayout(group);
    gl->addWidget(Memo1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    // Neither button becomes the default when it takes focus, so Enter is left to whichever widget
    // has the focus.
    for (QPushButton* b : {ok, cancel})
        b->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(group);
    main->addLayout(buttons);
    finishLayout(ui::Placement::ScreenCentre, 420, 260);
}

// Returns the memo exactly as typed, with lines split by "\n"; turning them into CR LF lines is
// left to the mail hand-off.
QString TfmMensbkp::text() const {
    return Memo1->toPlainText();
}

} // namespace keldo::backup
