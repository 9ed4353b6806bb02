// "Mensagem": the reason the operator gives for mailing a database, the body
// of the message.
#pragma once

#include "ui/window_kit.h"

class QPlainTextEdit;

namespace keldo::backup {

class TfmMensbkp : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmMensbkp(QWidget* parent = nullptr);
    QString text() const;

private:
    QPlainTextEdit* Memo1;
};

} // namespace keldo::backup
