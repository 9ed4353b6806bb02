// "Acionar suporte técnico Corvaldi": a free text mailed to the support
// mailbox through the mail sender's hand-off files.
#pragma once

#include "ui/window_kit.h"

class QPlainTextEdit;

namespace keldo::backup {

class TfmAcionaSuporte : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmAcionaSuporte(QWidget* parent = nullptr);

private:
    void BitBtn1Click();

    QPlainTextEdit* Memo1;
};

} // namespace keldo::backup
