/*
 * Builds the dialog that deletes movements up to a chosen date: a date picker, a delete button, a
 * return button and a read-only warning memo. Clicking delete reads the limit, asks Yes/No, then
 * runs deleteMovements on the main database with that limit and the session login, under a busy
 * cursor. A DbError is shown and ends the click; otherwise a completion notice follows.
 */
#include "TfmExclui.h"

#include "db/data_module.h"
#include "movement_deletion.h"
#include "ui/prompter.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::punches {
namespace {

// Joined with newlines into the memo, one entry per line; the empty entries give the blank lines
// between paragraphs.
const char* const kHelpLines[] = {"A T E N Ç Ã O",
                                  "",
                                  "Todos os dados serão excluídos ",
                                  "até a data selecionada. ",
                                  "",
                                  "Portanto, tome cuidado de já ter ",
                                  "feito backup para evitar a perda de ",
                                  "dados.",
                                  "",
                                  "Se tiver dúvidas, consulte a ",
                                  "assistência",
                                  "técnico"};

} // namespace

TfmExclui::TfmExclui(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmExclui"));
    setWindowTitle(QStringLiteral("Exclusão de movimentos"));

    // The preset limit is derived from today by defaultDeletionLimit, so the picker opens already
    // on a valid suggestion.
    edData = new QDateEdit(defaultDeletionLimit(QDate::currentDate()), this);
    edData->setObjectName(QStringLiteral("edData"));
    edData->setCalendarPopup(true);
    // The long date form in Portuguese, whatever the desktop's language.
    edData->setDisplayFormat(
        QLocale(QLocale::Portuguese, QLocale::Brazil).dateFormat(QLocale::LongFormat));
    // The locale is set as well as the format, so the month and weekday names in the long form
    // also come out in Portuguese rather than in the system's language.
    edData->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    edData->setToolTip(QStringLiteral("Selecione a data limite para a exclusão de movimentos"));

    SpeedButton2 = new QPushButton(QStringLiteral("&Excluir"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setToolTip(QStringLiteral("Exclui movimentos até a data limite selecionada "));
    // Not auto-default, so pressing Enter in the date field cannot start a deletion by itself;
    // only a click or the mnemonic reaches the confirmation.
    SpeedButton2->setAutoDefault(false);
    SpeedButton1 = ui::button(this, "SpeedButton1", QStringLiteral("&Retorna"));
    connect(SpeedButton2, &QPushButton::clicked, this, &TfmExclui::SpeedButton2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::reject);

    auto* help = new QPlainTextEdit(this);
    help->setObjectName(QStringLiteral("Memo1"));
    help->setReadOnly(true);
    QStringList lines;
    for (const char* l : kHelpLines)
        lines << QString::fromUtf8(l);
    help->setPlainText(lines.join(QLatin1Char('\n')));
    help->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #FFFFE1; color: black; }"));
    help->setFixedWidth(240);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Selecione a data limite para exclusão"), this));
    left->addWidget(edData);
    left->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton1);
    left->addLayout(buttons);

    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addWidget(help);
    finishLayout(ui::Placement::ScreenCentre, 520, 260);
}

// The limit is read once, before the question, so the date the operator confirms is the date the
// job deletes. Any answer but Yes returns with nothing deleted.
void TfmExclui::SpeedButton2Click() {
    ui::Prompter& prompter = ui::Prompter::current();
    const QDate limit = edData->date();
    if (prompter.confirm(this, deletionQuestion(limit), ui::Buttons::YesNo) != ui::Answer::Yes)
        return;
    try {
        // The busy cursor lives only inside the try block, so it is gone before either the error
        // message or the completion notice appears, including when deleteMovements throws.
        ui::BusyCursor busy(SpeedButton2);
        MovementDeletionJob job{limit, dm_.session().login};
        deleteMovements(dm_.database(), job);
    } catch (const db::DbError& e) {
        prompter.error(this, e.text());
        return;
    }
    // Reached only when deleteMovements returned without a DbError; an Ok-only confirm serves as
    // the notice, and its answer is ignored.
    prompter.confirm(this, QString::fromUtf8(kDeletionDoneText), ui::Buttons::Ok);
}

} // namespace keldo::punches
