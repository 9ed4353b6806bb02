/*
 * A dialog that takes free text for technical support and hands it to the external mail sender.
 * Pressing send shows a notice, then writes the mail header and the typed text through the
 * hand-off files, then starts the sender program and closes the dialog as accepted. The back
 * button just rejects the dialog.
 */
#include "backup/TfmAcionaSuporte.h"

#include "app/external_programs.h"
#include "backup/mail_handoff.h"
#include "ui/prompter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::backup {

TfmAcionaSuporte::TfmAcionaSuporte(QWidget* parent) : FixedDialog(parent) {
    setObjectName(QStringLiteral("fmAcionaSuporte"));
    setWindowTitle(QString::fromUtf8("Acionar suporte técnico Corvaldi"));
    auto* group = new QGroupBox(QStringLiteral("Texto a enviar ao suporte"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    Memo1 = new QPlainTextEdit(group);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Lines are never wrapped, and both scroll bars always show.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* gl = new QVBoxLayout(group);
    gl->addWidget(Memo1);
    auto* send = new QPushButton(QStringLiteral("Acionar suporte"), this);
    send->setObjectName(QStringLiteral("BitBtn1"));
    auto* back = new QPushButton(QStringLiteral("Voltar"), this);
    back->setObjectName(QStringLiteral("BitBtn2"));
    // With autoDefault off no button becomes the dialog's default, so Enter never triggers a send
    // on its own.
    for (QPushButton* b : {send, back})
        b->setAutoDefault(false);
    connect(send, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(send);
    buttons->addWidget(back);
    auto* main = new QVBoxLayout(this);
    main->addWidget(group);
    main->addLayout(buttons);
    finishLayout(ui::Placement::ScreenCentre, 480, 320);
}

void TfmAcionaSuporte::BitBtn1Click() {
    // This is only a notice with no cancel: the sending always goes on after it.
    ui::Prompter::current().information(
        this, QString::fromUtf8("Após acionar o suporte será enviado um email para a corvaldi, "
                                "através do seu cliente de email. Para enviar é preciso estar "
                                "conectado à internet."));
    try {
        // The header is written before the text. If either write throws, the sender is never
        // started.
        writeMailHeader(supportCallMail(customerName()));
        writeMailText(Memo1->toPlainText());
    } catch (const std::exception& e) {
        // Nothing is sent with half of its files.
        ui::Prompter::current().error(this, QString::fromUtf8(e.what()));
        return;
    }
    QString error;
    // A sender that fails to start is reported, but the dialog is still accepted below.
    if (!app::startExternalProgram(QString::fromLatin1(kMailSender), &error))
        ui::Prompter::current().error(this, error);
    accept();
}

} // namespace keldo::backup
