/*
 * Builds the login dialog with two length-limited fields and gives the typed pair through
 * credentials(). Enter in the login field moves to the password, and Enter there presses the
 * default OK. LoginDialogHost creates one dialog on its first askCredentials() and reuses it on
 * later calls. It forwards the operator's name and entry permissions to the main window, and does
 * nothing when there is none.
 */
#include "TfmLogin.h"

#include "TfmMain.h"
#include "ui/prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::app {

TfmLogin::TfmLogin(QWidget* parent) : FixedDialog(parent) {
    setObjectName(QStringLiteral("fmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    edLogin = new QLineEdit(this);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edLogin->setMaxLength(kMaxLength);
    edSenha = new QLineEdit(this);
    edSenha->setObjectName(QStringLiteral("edSenha"));
    edSenha->setMaxLength(kMaxLength);
    edSenha->setEchoMode(QLineEdit::Password);
    edSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // '*'
    // Lets eventFilter() below see the keys typed in edLogin before the field handles them.
    edLogin->installEventFilter(this);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    // As the default button, OK takes Enter in the password field, since only edLogin's Enter is
    // intercepted.
    btOK->setDefault(true);
    btCancela = ui::button(this, "btCancela", QStringLiteral("Cancela"));
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancela, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Login"), edLogin);
    form->addRow(QStringLiteral("Senha"), edSenha);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancela);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(buttons);
    finishLayout(ui::Placement::ScreenCentre, 280);
    edLogin->setFocus();
}

Credentials TfmLogin::credentials() const {
    return {edLogin->text(), edSenha->text()};
}

bool TfmLogin::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the login field goes on to the password instead of pressing OK.
    if (watched == edLogin && event->type() == QEvent::KeyPress) {
        // The cast is sound because the type was checked as KeyPress just above.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            edSenha->setFocus();
            return true;
        }
    }
    return FixedDialog::eventFilter(watched, event);
}

LoginDialogHost::~LoginDialogHost() = default;

// The dialog is parented to the main window only while that window is visible. The same dialog
// keeps what was typed on the previous attempt. Cancel or closing the dialog gives nullopt.
std::optional<Credentials> LoginDialogHost::askCredentials() {
    if (!dialog_)
        dialog_ = std::make_unique<TfmLogin>(main_ && main_->isVisible() ? main_ : nullptr);
    if (dialog_->exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog_->credentials();
}

void LoginDialogHost::operatorNotFound() {
    // Before the first askCredentials() dialog_ is empty, so the message then gets a null parent.
    ui::Prompter::current().error(dialog_.get(), QString::fromUtf8(kOperatorNotFound));
}

void LoginDialogHost::showOperator(const QString& login) {
    if (main_)
        main_->showOperator(login);
}

void LoginDialogHost::setEntryPermitted(const QString& entry, bool permitted) {
    if (main_)
        main_->setEntryPermitted(entry, permitted);
}

} // namespace keldo::app
