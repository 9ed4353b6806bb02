// The "Time Hasp" dialog against the simulated key.
#include "clock_key_sim.h"
#include "devices/TfmConfTime.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

using namespace keldo;
using Kind = ui::ScriptedPrompter::Kind;

namespace {

const devices::ClockKeySecrets kSecrets{4321, 1111, 2222};

// pc is the computer clock handed to the dialog: its date and time fill the edit fields, while the
// labels show the key's clock.
class ClockKeyWindow : public ::testing::Test {
protected:
    // Looks a child up by object name and records a test failure, naming it, when none is found.
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static QString text(QWidget& w, const char* name) { return child<QLabel>(w, name)->text(); }
    sim::ClockKeySimulator key{kSecrets};
    ui::ScriptedPrompter prompter;
    QDateTime pc{QDate(2006, 3, 5), QTime(8, 7, 9)};
};

TEST_F(ClockKeyWindow, OpensWithTheKeysDateAndTimeAndSetsThem) {
    key.setClock(QDateTime(QDate(2005, 3, 7), QTime(10, 20, 30)));
    devices::TfmConfTime w(key, kSecrets, nullptr, pc);
    EXPECT_EQ(w.windowTitle(), "Time Hasp");
    EXPECT_EQ(text(w, "lbSituacao"), "Conectado");
    EXPECT_TRUE(child<QLabel>(w, "lbSituacao")->styleSheet().contains("blue"));
    EXPECT_EQ(text(w, "lbData"), "07/03/2005");
    EXPECT_EQ(text(w, "lbHora"), "10:20:30");
    EXPECT_TRUE(child<QLabel>(w, "lbData")->styleSheet().contains("navy"));
    // The edits start from pc, 05/03/2006 08:07:09, not from the key's clock.
    EXPECT_EQ(child<ui::MaskEdit>(w, "edData")->text(), "05/03/2006");
    EXPECT_EQ(child<ui::MaskEdit>(w, "edHora")->text(), "08:07:09");

    child<ui::MaskEdit>(w, "edData")->setText("31/12/2010");
    child<QPushButton>(w, "btAtuData")->click();
    EXPECT_EQ(key.lastDateSet().c, 10);
    EXPECT_EQ(child<QStatusBar>(w, "StatusBar1")->currentMessage(),
              "Data Atualizada com sucesso!.");
    // Setting the date does not read the key again, so the label keeps the date read when the
    // dialog opened.
    EXPECT_EQ(text(w, "lbData"), "07/03/2005") << "not refreshed by the update";

    // An empty time edit fails integer conversion. The dialog reports this through the prompter as
    // an error rather than letting it escape click().
    child<ui::MaskEdit>(w, "edHora")->setText("");
    child<QPushButton>(w, "btAtuHora")->click();
    ASSERT_EQ(prompter.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(prompter.texts(Kind::Error)[0].endsWith("is not a valid integer value"));
}

TEST_F(ClockKeyWindow, RealTimeModeSeesTheKeyRemoved) {
    devices::TfmConfTime w(key, kSecrets, nullptr, pc);
    child<QCheckBox>(w, "cbRealTime")->setChecked(true);
    ASSERT_TRUE(w.realTimeTimer().isActive());
    // Real-time mode polls every 3000 ms. Emitting timeout directly runs one tick at once, without
    // waiting.
    EXPECT_EQ(w.realTimeTimer().interval(), 3000);
    key.setAttached(false);
    emit w.realTimeTimer().timeout({});
    EXPECT_EQ(text(w, "lbSituacao"), "Não Conectado.");
    EXPECT_EQ(text(w, "lbData"), "***");
    EXPECT_EQ(text(w, "lbHora"), "***");
    EXPECT_TRUE(child<QLabel>(w, "lbHora")->styleSheet().contains("red"));
    child<QCheckBox>(w, "cbRealTime")->setChecked(false);
    EXPECT_FALSE(w.realTimeTimer().isActive());

    sim::ClockKeySimulator other{{1, 2, 3}};
    devices::TfmConfTime wrong(other, kSecrets, nullptr, pc);
    // A key with other secrets fails the read made while the dialog is built, leaving the password
    // message in the status bar.
    EXPECT_EQ(child<QStatusBar>(wrong, "StatusBar1")->currentMessage(), "Senha inválida.");
}

} // namespace

// The dialogs need a QApplication before any of them is built, so this file makes one and then
// runs the tests.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
