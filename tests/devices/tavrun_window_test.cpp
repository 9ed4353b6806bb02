// The Tavrun window against the simulated terminal on a pseudo-terminal.
#include "../platform/temp_root.h"
#include "devices/TfmTavfix.h"
#include "tavrun_sim.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>
#include <gtest/gtest.h>

using namespace keldo;
using Kind = ui::ScriptedPrompter::Kind;

namespace {

class TavrunWindow : public ::testing::Test {
protected:
    TavrunWindow() {
        // The same mapping as the panel tests: COM1 to the simulator, COM2 to a path that does not
        // exist.
        std::ofstream(root.path() / "platform.cfg")
            << "[ports]\r\nCOM1=" << sim.device() << "\r\nCOM2=" << (root.path() / "none").string()
            << "\r\n";
    }
    // Looks the widget up by object name. A missing one fails the test with its name and yields
    // null.
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static QString label(QWidget& w, const char* name) { return child<QLabel>(w, name)->text(); }

    platform::testing::TempRoot root;
    sim::TavrunSimulator sim;
    ui::ScriptedPrompter prompter;
};

TEST_F(TavrunWindow, ButtonsAndPollShowWhatTheTerminalSays) {
    devices::TfmTavfix w;
    EXPECT_EQ(w.windowTitle(), "Tavrun");
    // COM1 is the port chosen when the window opens.
    EXPECT_TRUE(child<QRadioButton>(w, "rbCom1")->isChecked());
    // The click opens COM1 on demand, puts the terminal's answer in lbStatus and starts the poll
    // timer.
    child<QPushButton>(w, "btStatus")->click();
    EXPECT_EQ(label(w, "lbStatus"), "Comunicação OK");
    EXPECT_TRUE(w.terminal().pollTimer().isActive());

    sim.queuePunch({{5, 3, 6, 8, 7, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 2, 4, 2}});
    // Emitting timeout by hand stands in for the timer, so the queued punch is read at once.
    emit w.terminal().pollTimer().timeout({});
    EXPECT_EQ(label(w, "lbRegistro"), "20060305;080709 - 00000000004242");
    // The log line starts with a time stamp, so only its end is compared.
    EXPECT_TRUE(child<QPlainTextEdit>(w, "Memo1")
                    ->toPlainText()
                    .endsWith(" 20060305;080709 - 00000000004242"));

    child<QPushButton>(w, "btBip1")->click();
    EXPECT_EQ(label(w, "lbStatus"), "Bip 1 enviado");
    // No prompter calls means no message box appeared during any of this.
    EXPECT_TRUE(prompter.calls.empty());
}

TEST_F(TavrunWindow, PortChoiceAndAPortThatCannotOpen) {
    devices::TfmTavfix w;
    child<QPushButton>(w, "btStatus")->click();
    ASSERT_TRUE(w.terminal().isOpen());
    // A click on the group closes the open port; the poll reopens the one now chosen.
    child<QRadioButton>(w, "rbCom2")->click();
    // Clicking the other port closes the open one at once.
    EXPECT_FALSE(w.terminal().isOpen());
    // The poll then tries COM2, whose path does not exist, and the failure reaches the prompter as
    // an error.
    emit w.terminal().pollTimer().timeout({});
    EXPECT_EQ(prompter.texts(Kind::Error), QStringList{"Não foi possível abrir porta COM 2!"});
    // Choosing COM1 again leaves the terminal open on it without waiting for a poll.
    child<QRadioButton>(w, "rbCom1")->click();
    EXPECT_TRUE(w.terminal().isOpen());
}

TEST_F(TavrunWindow, ClosingWithoutEverOpeningRaisesNothing) {
    {
        devices::TfmTavfix w;
        // Showing and closing runs the window's close path with a port that was never opened.
        w.show();
        w.close();
    }
    EXPECT_TRUE(prompter.calls.empty());
    // Nothing reached the simulator, so closing sent no request.
    EXPECT_TRUE(sim.requests().empty());
}

} // namespace

int main(int argc, char** argv) {
    // The window tests build widgets, so they need a QApplication rather than a QCoreApplication.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
