/*
 * Tests the prompter seam in three parts. The scripted prompter takes over Prompter::current()
 * while it lives and hands it back to the previous one when destroyed, so instances nest. It
 * answers from queued answers, paths and typed texts, and records every call. The real Qt
 * prompter's boxes and text question are driven by a zero-delay timer that works on the active
 * modal widget. Windows-style filter strings are turned into Qt dialog filters.
 */
#include "ui/prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace keldo::ui;
using Kind = ScriptedPrompter::Kind;

TEST(ScriptedPrompter, AnswersInOrderAndRecordsEveryCall) {
    ScriptedPrompter p;
    // Answers are used in order, so the first confirm gets No and the second Yes; openFile and
    // chooseFolder take the paths in turn, and the empty one stands for a cancelled choice.
    p.answers = {Answer::No, Answer::Yes};
    p.paths = {"/tmp/a.txt", ""};
    // Constructing p made it current, so calls through the base reference reach the script.
    Prompter& cur = Prompter::current();
    ASSERT_EQ(&cur, &p);

    cur.information(nullptr, "Operação concluída.", "Aviso");
    EXPECT_EQ(cur.confirm(nullptr, "Deseja sair?", Buttons::YesNo), Answer::No);
    EXPECT_EQ(cur.confirm(nullptr, "Apagar?", Buttons::YesNo, "Atenção"), Answer::Yes);
    EXPECT_EQ(cur.openFile(nullptr, "Abrir", "/tmp", "Texto (*.txt)"), "/tmp/a.txt");
    EXPECT_EQ(cur.chooseFolder(nullptr, "Pasta", "/tmp"), ""); // cancelled
    cur.error(nullptr, "Falhou.");

    // Six calls in order: information, two confirms, openFile, chooseFolder and error. Index 2 is
    // the second confirm, and for openFile the filter is kept in text.
    ASSERT_EQ(p.calls.size(), 6u);
    EXPECT_EQ(p.calls[0].kind, Kind::Information);
    EXPECT_EQ(p.calls[0].caption, "Aviso");
    EXPECT_EQ(p.calls[2].caption, "Atenção");
    EXPECT_EQ(p.calls[2].buttons, Buttons::YesNo);
    EXPECT_EQ(p.calls[3].kind, Kind::OpenFile);
    EXPECT_EQ(p.calls[3].dir, "/tmp");
    EXPECT_EQ(p.calls[3].text, "Texto (*.txt)");
    EXPECT_EQ(p.texts(Kind::Confirm), QStringList({"Deseja sair?", "Apagar?"}));
    EXPECT_EQ(p.texts(Kind::Error), QStringList({"Falhou."}));
    EXPECT_TRUE(p.failures.empty());
}

TEST(ScriptedPrompter, UnscriptedOrMisfittingQuestionsFailLoudly) {
    ScriptedPrompter p;
    // Each of the three prompts throws: a confirm with nothing queued, a saveFile with no path
    // queued, and a Yes given to an OK/Cancel question. All are still counted in failures and
    // calls.
    EXPECT_THROW(p.confirm(nullptr, "Salvar?", Buttons::YesNo), UnexpectedPrompt);
    EXPECT_THROW(p.saveFile(nullptr, "Salvar", "/tmp", "*.pto"), UnexpectedPrompt);
    p.answers = {Answer::Yes}; // not one of OK / Cancel
    EXPECT_THROW(p.confirm(nullptr, "Continuar?", Buttons::OkCancel), UnexpectedPrompt);
    EXPECT_EQ(p.failures.size(), 3u);
    EXPECT_EQ(p.calls.size(), 3u); // recorded even though they failed
}

TEST(ScriptedPrompter, SaveAddsTheDefaultSuffixOnlyWhenMissing) {
    ScriptedPrompter p;
    // The suffix goes on only when none is present: "/tmp/saida" becomes "/tmp/saida.pto",
    // "/tmp/saida.txt" keeps ".txt", and the empty (cancelled) path stays empty.
    p.paths = {"/tmp/saida", "/tmp/saida.txt", ""};
    EXPECT_EQ(p.saveFile(nullptr, "S", "/tmp", "*.pto", "pto"), "/tmp/saida.pto");
    EXPECT_EQ(p.saveFile(nullptr, "S", "/tmp", "*.pto", "pto"), "/tmp/saida.txt");
    EXPECT_EQ(p.saveFile(nullptr, "S", "/tmp", "*.pto", "pto"), "");
}

TEST(ScriptedPrompter, RestoresThePreviousPrompterWhenDestroyed) {
    Prompter* real = &Prompter::current();
    {
        ScriptedPrompter outer;
        {
            ScriptedPrompter inner;
            EXPECT_EQ(&Prompter::current(), &inner);
        }
        EXPECT_EQ(&Prompter::current(), &outer);
    }
    EXPECT_EQ(&Prompter::current(), real);
    // Once every scripted prompter is gone, the current one is the real Qt prompter.
    EXPECT_NE(dynamic_cast<QtPrompter*>(real), nullptr);
}

// The real box: Portuguese buttons, and the clicked one maps to its answer.
TEST(QtPrompter, YesNoBoxSaysSimNaoAndMapsTheClick) {
    struct Case {
        Buttons buttons;
        QStringList labels;
        int click;
        Answer expected;
    };
    const Case cases[] = {
        {Buttons::YesNo, {"&Sim", "&Não"}, 1, Answer::No},
        {Buttons::YesNo, {"&Sim", "&Não"}, 0, Answer::Yes},
        {Buttons::OkCancel, {"OK", "Cancelar"}, 1, Answer::Cancel},
        {Buttons::OkAbort, {"OK", "&Abortar"}, 1, Answer::Abort},
    };
    for (const Case& c : cases) {
        QStringList seen;
        // The timer fires only once confirm's modal loop is running, so the box is the active
        // modal widget. Labels are gathered in c.labels order, so seen matches only if every label
        // is present, and then the one at c.click is pressed.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "Cronalto");
            const auto buttons = box->buttons();
            for (const QString& label : c.labels)
                for (QAbstractButton* b : buttons)
                    if (b->text() == label)
                        seen << label;
            for (QAbstractButton* b : buttons)
                if (b->text() == c.labels[c.click])
                    b->click();
        });
        QtPrompter real;
        // confirm blocks until the timer's click closes the box.
        EXPECT_EQ(real.confirm(nullptr, "Pergunta?", c.buttons), c.expected);
        EXPECT_EQ(seen, c.labels);
    }
    // Lines broken the Windows way show as lines.
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->buttons().front()->click();
    });
    // Each "\r" is shown as a line break, so "\r\r" becomes "\n\n".
    QtPrompter().information(nullptr, "Fim da exportação !\r\rRegistros exportados: 3");
    EXPECT_EQ(shown, "Fim da exportação !\n\nRegistros exportados: 3");
}

// The real text question: OK stays off for blanks, the length is bounded,
// the answer comes back trimmed; cancelling gives nothing.
TEST(QtPrompter, AskTextNeedsSomethingTypedWithinTheLength) {
    bool okOffWhenBlank = false;
    int maxLength = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>();
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(edit && box);
        maxLength = edit->maxLength();
        // Only spaces must leave OK disabled; the padded text typed next comes back trimmed.
        edit->setText("   ");
        okOffWhenBlank = !box->button(QDialogButtonBox::Ok)->isEnabled();
        edit->setText("  relógio parado  ");
        box->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(QtPrompter().askText(nullptr, "Motivo da alteração:", 150),
              std::optional<QString>("relógio parado"));
    EXPECT_TRUE(okOffWhenBlank);
    EXPECT_EQ(maxLength, 150);

    QTimer::singleShot(0, [&] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>()->setText("x");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(QtPrompter().askText(nullptr, "Motivo:", 10), std::nullopt);

    ScriptedPrompter scripted;
    // "  abc  " is trimmed and then cut to the length of 2, giving "ab". The blank answer and the
    // nullopt (cancel) both give nullopt, and the fourth question finds the queue empty and
    // throws.
    scripted.typed = {QString("  abc  "), QString("   "), std::nullopt};
    EXPECT_EQ(scripted.askText(nullptr, "Motivo:", 2), std::optional<QString>("ab"));
    EXPECT_EQ(scripted.askText(nullptr, "Motivo:", 2), std::nullopt);
    EXPECT_EQ(scripted.askText(nullptr, "Motivo:", 2), std::nullopt);
    EXPECT_THROW(scripted.askText(nullptr, "Motivo:", 2), UnexpectedPrompt);
}

TEST(DialogFilter, WindowsFiltersMatchBothCasesAndEveryFile) {
    // "|" separates description and pattern pairs, which are joined with ";;". Each pattern is
    // followed by its other-case twin, ";" between patterns becomes a space, and "*.*" becomes
    // "*".
    EXPECT_EQ(dialogFilter("Arquivos texto (*.TXT)|*.txt|Todos os arquivos|*.*"),
              "Arquivos texto (*.TXT) (*.txt *.TXT);;Todos os arquivos (*)");
    EXPECT_EQ(dialogFilter("Imagens|*.jpg;*.BMP"), "Imagens (*.jpg *.JPG *.BMP *.bmp)");
}
