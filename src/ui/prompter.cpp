/*
 * Implements the Prompter seam that every box and file dialog goes through. A global pointer picks
 * the current prompter, and a lazily built QtPrompter is used when none is set. QtPrompter shows
 * real Qt boxes through runBox, with fixed Portuguese button labels, captions from captionOr and
 * line breaks fixed by displayText. ScriptedPrompter records each call in `calls` and answers from
 * its answers, paths and typed queues, failing through fail() when a queue is empty or an answer
 * does not fit the buttons. Its saveFile and askText repeat the suffix, trimming and length rules
 * of the real dialogs.
 */
#include "ui/prompter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace keldo::ui {

namespace {

// Set by setCurrent and not owned here; while it is null, current() returns the QtPrompter.
Prompter* g_current = nullptr;

// A function-local static, so the QtPrompter is built on the first current() call that finds no
// prompter set.
QtPrompter& qtPrompter() {
    static QtPrompter instance;
    return instance;
}

// Falls back in order: the given caption, then the application display name, then the fixed
// program name.
QString captionOr(const QString& caption) {
    if (!caption.isEmpty())
        return caption;
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QStringLiteral("Cronalto") : title;
}

// The program's messages break lines with "\r" (and "\r\n"), as the boxes of
// Windows did; a Qt label breaks only at "\n".
QString displayText(QString text) {
    // "\r\n" must be replaced before the lone "\r", or each "\r\n" would turn into "\n\n" and show
    // as a blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// QMessageBox's own buttons carry the translated texts of the desktop; the
// program's boxes have always said these words whatever the desktop language.
Answer runBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, Buttons buttons,
              const QString& caption) {
    // NoButton keeps Qt's translated standard buttons off the box, so only the labelled choices
    // added below appear.
    QMessageBox box(icon, captionOr(caption), displayText(text), QMessageBox::NoButton, parent);
    struct Choice {
        QString label;
        QMessageBox::ButtonRole role;
        Answer answer;
    };
    std::vector<Choice> choices;
    switch (buttons) {
    case Buttons::Ok:
        choices = {{QStringLiteral("OK"), QMessageBox::AcceptRole, Answer::Ok}};
        break;
    case Buttons::YesNo:
        choices = {{QStringLiteral("&Sim"), QMessageBox::YesRole, Answer::Yes},
                   {QStringLiteral("&Não"), QMessageBox::NoRole, Answer::No}};
        break;
    case Buttons::OkCancel:
        choices = {{QStringLiteral("OK"), QMessageBox::AcceptRole, Answer::Ok},
                   {QStringLiteral("Cancelar"), QMessageBox::RejectRole, Answer::Cancel}};
        break;
    case Buttons::OkAbort:
        choices = {{QStringLiteral("OK"), QMessageBox::AcceptRole, Answer::Ok},
                   {QStringLiteral("&Abortar"), QMessageBox::RejectRole, Answer::Abort}};
        break;
    }
    std::vector<QPushButton*> pushed;
    for (const Choice& c : choices)
        pushed.push_back(box.addButton(c.label, c.role));
    // The first choice (OK or Sim) is the default, so Enter picks it.
    box.setDefaultButton(pushed.front());
    // Escape picks the last choice: No, Cancel or Abort; on a lone OK box, OK.
    box.setEscapeButton(pushed.back());
    box.exec();
    // pushed and choices are parallel vectors, so the clicked button's index gives its answer.
    for (std::size_t i = 0; i < pushed.size(); ++i)
        if (box.clickedButton() == pushed[i])
            return choices[i].answer;
    // If no added button was clicked, the result is the last choice, the same answer Escape gives.
    return choices.back().answer;
}

// Names the button set in the failure message that confirm raises when a scripted answer does not
// fit.
QString buttonsName(Buttons b) {
    switch (b) {
    case Buttons::Ok:
        return QStringLiteral("Ok");
    case Buttons::YesNo:
        return QStringLiteral("YesNo");
    case Buttons::OkCancel:
        return QStringLiteral("OkCancel");
    case Buttons::OkAbort:
        return QStringLiteral("OkAbort");
    }
    return {};
}

// The answers the box for `b` can return; a scripted Answer::Yes on Buttons::OkCancel, for
// example, is refused.
bool answerFits(Answer a, Buttons b) {
    switch (b) {
    case Buttons::Ok:
        return a == Answer::Ok;
    case Buttons::YesNo:
        return a == Answer::Yes || a == Answer::No;
    case Buttons::OkCancel:
        return a == Answer::Ok || a == Answer::Cancel;
    case Buttons::OkAbort:
        return a == Answer::Ok || a == Answer::Abort;
    }
    return false;
}

} // namespace

// Example: "Texto|*.TXT;*.*" becomes "Texto (*.TXT *.txt *)". "*.TXT" is kept, its lower case is
// added, and its upper case is skipped as a duplicate.
QString dialogFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Reads description and pattern pairs; a trailing description with no pattern entry is
    // dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (p == QLatin1String("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            for (const QString& v : {p, p.toLower(), p.toUpper()})
                if (!patterns.contains(v))
                    patterns << v;
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    // ";;" is the separator QFileDialog expects between filters.
    return filters.join(QStringLiteral(";;"));
}

Prompter::~Prompter() = default;

Prompter& Prompter::current() {
    return g_current ? *g_current : qtPrompter();
}

// Takes no ownership and restores nothing on its own; the caller must reset the pointer before p
// is destroyed.
void Prompter::setCurrent(Prompter* p) {
    g_current = p;
}

// ---- QtPrompter ---------------------------------------------------------

void QtPrompter::information(QWidget* parent, const QString& text, const QString& caption) {
    // The boxes with only OK discard runBox's answer, since there is nothing to choose.
    runBox(parent, QMessageBox::Information, text, Buttons::Ok, caption);
}

void QtPrompter::error(QWidget* parent, const QString& text, const QString& caption) {
    runBox(parent, QMessageBox::Critical, text, Buttons::Ok, caption);
}

void QtPrompter::warning(QWidget* parent, const QString& text, const QString& caption) {
    runBox(parent, QMessageBox::Warning, text, Buttons::Ok, caption);
}

Answer QtPrompter::confirm(QWidget* parent, const QString& text, Buttons buttons,
                           const QString& caption) {
    return runBox(parent, QMessageBox::Question, text, buttons, caption);
}

QString QtPrompter::openFile(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter) {
    // The descriptions already name their patterns, as the program's filters always did.
    return QFileDialog::getOpenFileName(parent, captionOr(caption), dir, filter, nullptr,
                                        QFileDialog::HideNameFilterDetails);
}

QStringList QtPrompter::openFiles(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, captionOr(caption), dir, filter, nullptr,
                                         QFileDialog::HideNameFilterDetails);
}

QString QtPrompter::saveFile(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter, const QString& defaultSuffix) {
    // A dialog instance is built because the static getSaveFileName has no default-suffix
    // parameter.
    QFileDialog dialog(parent, captionOr(caption), dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Files the program writes replace an existing one without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix);
    // A cancel or an empty selection both yield an empty string, which callers read as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QString QtPrompter::chooseFolder(QWidget* parent, const QString& caption, const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, captionOr(caption), dir);
}

std::optional<QString> QtPrompter::askText(QWidget* parent, const QString& label, int maxLength,
                                           const QString& caption) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(captionOr(caption));
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    // These labels match the Portuguese words of runBox's buttons.
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    // The line edit exists once the mode is set: bound its length and keep
    // OK off while only blanks are typed, so the answer is never refused
    // after the dialog has closed.
    if (QLineEdit* edit = dialog.findChild<QLineEdit*>()) {
        // The length is bounded here while typing and again after exec, so pasted or pre-set text
        // cannot exceed it.
        edit->setMaxLength(maxLength);
        QPushButton* ok = nullptr;
        if (auto* box = dialog.findChild<QDialogButtonBox*>())
            ok = box->button(QDialogButtonBox::Ok);
        // If no OK button is found, OK stays enabled, and the blank check after exec still turns
        // empty input into nullopt.
        if (ok) {
            ok->setEnabled(false);
            QObject::connect(edit, &QLineEdit::textChanged, ok, [ok](const QString& text) {
                ok->setEnabled(!text.trimmed().isEmpty());
            });
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Trimming comes before the cut: "  abc  " with maxLength 2 gives "ab".
    const QString text = dialog.textValue().trimmed().left(maxLength);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// ---- ScriptedPrompter ---------------------------------------------------

ScriptedPrompter::ScriptedPrompter(bool install) : installed_(install) {
    // previous_ lets nested scripted prompters hand control back to the outer one on destruction.
    if (installed_) {
        previous_ = g_current;
        Prompter::setCurrent(this);
    }
}

ScriptedPrompter::~ScriptedPrompter() {
    // Restores only if this prompter is still current, so a prompter installed later stays in
    // place.
    if (installed_ && g_current == this)
        Prompter::setCurrent(previous_);
}

// For file dialogs a call's text is the filter, so texts(Kind::OpenFile) lists filters.
QStringList ScriptedPrompter::texts(Kind kind) const {
    QStringList out;
    for (const Call& c : calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}

// fail is [[noreturn]], so callers never reach front() on an empty queue.
void ScriptedPrompter::fail(const QString& what) {
    failures.push_back(what);
    throw UnexpectedPrompt(what.toStdString());
}

void ScriptedPrompter::information(QWidget*, const QString& text, const QString& caption) {
    // Plain messages are only recorded; they consume no queue and never fail.
    calls.push_back({Kind::Information, caption, text, Buttons::Ok, {}, {}});
}

void ScriptedPrompter::error(QWidget*, const QString& text, const QString& caption) {
    calls.push_back({Kind::Error, caption, text, Buttons::Ok, {}, {}});
}

void ScriptedPrompter::warning(QWidget*, const QString& text, const QString& caption) {
    calls.push_back({Kind::Warning, caption, text, Buttons::Ok, {}, {}});
}

Answer ScriptedPrompter::confirm(QWidget*, const QString& text, Buttons buttons,
                                 const QString& caption) {
    // The call is recorded before any check, so an unscripted question still shows in calls.
    calls.push_back({Kind::Confirm, caption, text, buttons, {}, {}});
    if (answers.empty())
        fail(QStringLiteral("pergunta não prevista: ") + text);
    // The answer is taken off the queue even when it does not fit, before fail throws.
    const Answer a = answers.front();
    answers.pop_front();
    if (!answerFits(a, buttons))
        fail(
            QStringLiteral("resposta prevista não cabe nos botões %1: ").arg(buttonsName(buttons)) +
            text);
    return a;
}

// Shared by every file and folder dialog; an empty queued path is returned as is and stands for
// cancel.
QString ScriptedPrompter::nextPath(const Call& call) {
    calls.push_back(call);
    if (paths.empty())
        fail(QStringLiteral("diálogo de arquivo não previsto: ") + call.caption);
    QString p = paths.front();
    paths.pop_front();
    return p;
}

QString ScriptedPrompter::openFile(QWidget*, const QString& caption, const QString& dir,
                                   const QString& filter) {
    return nextPath({Kind::OpenFile, caption, filter, Buttons::Ok, dir, {}});
}

QStringList ScriptedPrompter::openFiles(QWidget*, const QString& caption, const QString& dir,
                                        const QString& filter) {
    const QString p = nextPath({Kind::OpenFiles, caption, filter, Buttons::Ok, dir, {}});
    // An empty entry gives an empty list (cancel); "a.txt\nb.txt" gives two names.
    return p.isEmpty() ? QStringList() : p.split(QLatin1Char('\n'));
}

QString ScriptedPrompter::saveFile(QWidget*, const QString& caption, const QString& dir,
                                   const QString& filter, const QString& defaultSuffix) {
    // "rel" with suffix "pdf" becomes "rel.pdf"; "rel.txt" and an empty (cancelled) path stay
    // unchanged.
    QString p = nextPath({Kind::SaveFile, caption, filter, Buttons::Ok, dir, defaultSuffix});
    // Do what the real dialog does with a name typed without an extension.
    if (!p.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(p).suffix().isEmpty())
        p += QLatin1Char('.') + defaultSuffix;
    return p;
}

QString ScriptedPrompter::chooseFolder(QWidget*, const QString& caption, const QString& dir) {
    return nextPath({Kind::ChooseFolder, caption, {}, Buttons::Ok, dir, {}});
}

std::optional<QString> ScriptedPrompter::askText(QWidget*, const QString& label, int maxLength,
                                                 const QString& caption) {
    // Recorded with OkCancel, the buttons the real text dialog shows.
    calls.push_back({Kind::AskText, caption, label, Buttons::OkCancel, {}, {}});
    if (typed.empty())
        fail(QStringLiteral("pergunta de texto não prevista: ") + label);
    // A scripted nullopt stands for cancel and passes through untouched.
    std::optional<QString> answer = typed.front();
    typed.pop_front();
    // What the real dialog lets through.
    if (answer) {
        *answer = answer->trimmed().left(maxLength);
        // Blanks-only input becomes nullopt, as the real dialog's disabled OK would allow: "   "
        // gives nothing, and "  motivo " with maxLength 3 gives "mot".
        if (answer->isEmpty())
            answer.reset();
    }
    return answer;
}

} // namespace keldo::ui
