/*
 * Tests the collector configuration window TfmConfig against an INI file that lives in a per-test
 * drive layout. Each test writes the INI bytes, or leaves the file absent, and builds the window
 * over the bound data module. It reaches widgets by object name and clicks the save button, then
 * checks the INI byte for byte or key by key, along with the session fields a save updates. Error
 * messages and file dialogs go to the scripted prompter and sounds to the recording player, so
 * tests can assert what the operator would have seen or heard.
 */
#include "../db/test_support.h"
#include "db/data_module.h"
#include "devices/TfmConfig.h"
#include "devices/aej_settings.h"
#include "devices/collector_config.h"
#include "devices/devices_windows.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "ui/prompter.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace keldo;
using namespace keldo::devices;
using Kind = ui::ScriptedPrompter::Kind;
namespace fs = std::filesystem;

namespace {

class ConfigWindow : public ::testing::Test {
protected:
    // The startup directory must be set before any window is built, because the defaults come from
    // it, for example the sound path C:\KELDORAN32\registrado.wav. The FOTOS and DIGITAIS folders
    // are created so both directory lists have an existing folder to stand on.
    ConfigWindow() {
        dm.session().startupDirectory = QStringLiteral("C:\\KELDORAN32\\");
        fs::create_directories(c / "KELDORAN32" / "FOTOS");
        fs::create_directories(c / "KELDORAN32" / "DIGITAIS");
    }
    // Binary mode keeps the \r\n line endings exactly as given, which matters because several
    // tests compare iniBytes() against literal strings.
    void writeIni(const std::string& bytes) {
        fs::create_directories(iniPath().parent_path());
        std::ofstream(iniPath(), std::ios::binary) << bytes;
    }
    // The path is taken from the session's own INI object, so the bytes the test writes and reads
    // are the same file the window loads and saves.
    fs::path iniPath() const { return dm.session().ini->path(); }
    std::string iniBytes() const {
        std::ifstream in(iniPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A missing widget is reported with its object name, so a renamed control shows up by name in
    // the failure output.
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static bool checked(QWidget& w, const char* name) {
        return child<QCheckBox>(w, name)->isChecked();
    }
    static QString text(QWidget& w, const char* name) { return child<QLineEdit>(w, name)->text(); }
    static void save(QWidget& w) { child<QPushButton>(w, "BitBtn1")->click(); }
    // Moves a folder list to the entry whose text ends with `name`.
    static void enter(QWidget& w, const char* list, const QString& name) {
        auto* l = child<QListWidget>(w, list);
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text().trimmed() == name) {
                emit l->itemActivated(l->item(i));
                return;
            }
        ADD_FAILURE() << "no entry " << name.toStdString();
    }
    std::string value(const char* section, const char* key) const {
        return dm.session().ini->readString(section, key, "<none>");
    }

    // Members are initialized in declaration order, and that order is needed here: bound is built
    // from tdb, and dm refers into bound.
    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule bound{tdb};
    db::TDDados& dm = *bound;
    ui::ScriptedPrompter prompter;
    platform::RecordingSoundPlayer sound;
    // The local folder that drive C: maps to; C:\KELDORAN32\bip.wav corresponds to c /
    // "KELDORAN32" / "bip.wav".
    const fs::path c = platform::driveFolder('c');
};

TEST_F(ConfigWindow, MissingFileShowsEveryDefault) {
    TfmConfig w(dm);
    w.show();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Configurações do módulo coletor de dados"));
    EXPECT_EQ(text(w, "edMensagem"), "DIGITE SUA MENSAGEM");
    EXPECT_EQ(text(w, "edTempo"), "3");
    EXPECT_EQ(text(w, "edDisplay"), "   CORVALDI");
    EXPECT_EQ(text(w, "edCasasCracha"), "6");
    EXPECT_EQ(text(w, "edRegistroOk"), "C:\\KELDORAN32\\registrado.wav");
    EXPECT_EQ(text(w, "edRegistroErro"), "C:\\KELDORAN32\\negado.wav");
    for (const char* on : {"cbScreenSaver", "cbSom", "cbLeitorSerial", "cbExportaPto"})
        EXPECT_TRUE(checked(w, on)) << on;
    for (const char* off : {"cbMinimiza", "cbMantemMinimizado", "cbChar", "cbDigitais", "cbHasp",
                            "cbEsperaPonto", "cbLcd", "cbTavrun", "cbLeitorTouch"})
        EXPECT_FALSE(checked(w, off)) << off;
    EXPECT_TRUE(child<QRadioButton>(w, "rbCom1")->isChecked());
    // list[16] is the character right after the 16 letters of "DirectoryListBox", so it is '1' for
    // the photo list and '2' for the fingerprint list.
    for (const char* list : {"DirectoryListBox1", "DirectoryListBox2"}) {
        auto* l = child<QListWidget>(w, list);
        ASSERT_NE(l->currentItem(), nullptr);
        EXPECT_EQ(l->currentItem()->text().trimmed(),
                  list[16] == '1' ? QString("FOTOS") : QString("DIGITAIS"));
    }
    EXPECT_EQ(child<QComboBox>(w, "DriveComboBox1")->currentText(), "C:");
    for (const char* sound : {"edRegistroOk", "sbProcuraOk", "sbTestaOk", "edRegistroErro",
                              "sbProcuraErro", "sbTestaErro"})
        EXPECT_TRUE(child<QWidget>(w, sound)->isEnabled()) << sound;

    // What the operator reads: the equipment hint with the maker's address
    // and the help panel, line by line.
    const QString equipment =
        QString::fromUtf8("Requer equipamento. Para dúvidas, entre em contato com a Corvaldi: ") +
        QString::fromLatin1(kMakerWebAddress);
    for (const char* name : {"cbLcd", "edDisplay", "cbTavrun", "edCasasCracha"})
        EXPECT_EQ(child<QWidget>(w, name)->toolTip(), equipment) << name;
    EXPECT_EQ(child<QWidget>(w, "sbTestaOk")->toolTip(), "Testar");
    EXPECT_EQ(child<QWidget>(w, "DriveComboBox2")->toolTip(),
              "Driver existentes em seu computador");
    const QStringList help = child<QTextEdit>(w, "Memo1")->toPlainText().split('\n');
    ASSERT_EQ(help.size(), 25);
    EXPECT_EQ(help[3], QString::fromUtf8("Todas as informações contidas "));
    EXPECT_EQ(help[24], QString::fromUtf8("assistência técnica."));
    EXPECT_TRUE(child<QTextEdit>(w, "Memo1")->isReadOnly());

    // With every default in place, a save raises no prompt at all.
    save(w);
    EXPECT_TRUE(prompter.calls.empty());
    // Folder keys are written without a trailing backslash, while the session's photoFolder gets
    // one appended.
    EXPECT_EQ(value("CONFMEN", "FOTOS"), "C:\\KELDORAN32\\FOTOS");
    EXPECT_EQ(value("DIGITAIS", "PATH"), "C:\\KELDORAN32\\DIGITAIS");
    EXPECT_EQ(value("CONFMEN", "TAVRUN"), "0");
    EXPECT_EQ(dm.session().photoFolder, "C:\\KELDORAN32\\FOTOS\\");
    EXPECT_TRUE(w.isVisible()) << "the window stays open after a save";
}

TEST_F(ConfigWindow, InterlockedBoxesLoadWithTheLaterKeyWinning) {
    const std::string before = "; coletor\r\n[CONFMEN]\r\nesperaponto=1\r\nLCD=1\r\nDIGITAIS=1\r\n"
                               "Extra=mantido\r\nTAVRUN=1\r\n\r\n[ENVIAR]\r\nPARA=a@b.c\r\n";
    // Both keys of each exclusive pair are set to 1, so loading has to drop one of them:
    // esperaponto stays over DIGITAIS, and TAVRUN stays over LCD.
    writeIni(before);
    TfmConfig w(dm);
    w.show();
    EXPECT_TRUE(checked(w, "cbEsperaPonto"));
    EXPECT_FALSE(checked(w, "cbDigitais"));
    EXPECT_TRUE(checked(w, "cbTavrun"));
    EXPECT_FALSE(checked(w, "cbLcd"));
    save(w);
    // The save sets fingerprintsInUse even though DIGITAIS is written as 0.
    EXPECT_TRUE(dm.session().fingerprintsInUse);
    // Existing keys are rewritten in place, with LCD and DIGITAIS becoming 0. The leading comment,
    // the unknown key Extra and the [ENVIAR] section are kept. Missing keys are appended to the
    // end of [CONFMEN] in the window's write order, and [DIGITAIS] is added after the last
    // section.
    EXPECT_EQ(iniBytes(),
              "; coletor\r\n[CONFMEN]\r\nesperaponto=1\r\nLCD=0\r\nDIGITAIS=0\r\n"
              "Extra=mantido\r\nTAVRUN=1\r\nMENSAGEM=DIGITE SUA MENSAGEM\r\nMINIMIZA=0\r\n"
              "SCREENSAVER=1\r\nCHAR=0\r\nTEMPOPASSAGEM=3\r\nSOM=1\r\n"
              "REGISTRO_OK=C:\\KELDORAN32\\registrado.wav\r\n"
              "REGISTRO_ERRO=C:\\KELDORAN32\\negado.wav\r\nFOTOS=C:\\KELDORAN32\\FOTOS\r\n"
              "PORTASERIAL=0\r\nLEITORSERIAL=1\r\nLEITORTOUCH=0\r\nHASP=0\r\n"
              "TEXTODISPLAY=   CORVALDI\r\nmantemminimizado=0\r\nEXPORTAPTO=1\r\n"
              "casascracha=6\r\n\r\n[ENVIAR]\r\nPARA=a@b.c\r\n"
              "[DIGITAIS]\r\nPATH=C:\\KELDORAN32\\DIGITAIS\r\n");

    // While editing, checking one box of a pair unchecks the other; unchecking
    // leaves the other as it is.
    const struct {
        const char* check;
        const char* other;
    } pairs[] = {{"cbDigitais", "cbEsperaPonto"},
                 {"cbEsperaPonto", "cbDigitais"},
                 {"cbLcd", "cbTavrun"},
                 {"cbTavrun", "cbLcd"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.check);
        child<QCheckBox>(w, p.check)->click();
        EXPECT_TRUE(checked(w, p.check));
        EXPECT_FALSE(checked(w, p.other));
        // Clicking a second time unchecks p.check, and p.other must stay unchecked instead of
        // coming back.
        child<QCheckBox>(w, p.check)->click();
        EXPECT_FALSE(checked(w, p.other));
    }
}

TEST_F(ConfigWindow, DisplayTimeThatIsNoNumberStopsTheSaveAfterSixKeys) {
    // Each key tests a different conversion. The non-numeric time is shown as text, 0x10 reads as
    // true, and a SOM value that is not a boolean falls back to the default, true.
    const std::string before = "[CONFMEN]\r\nTEMPOPASSAGEM=abc\r\nMINIMIZA=0x10\r\nSOM=abc\r\n";
    writeIni(before);
    dm.session().fingerprintFolder = QStringLiteral("C:\\ANTES");
    TfmConfig w(dm);
    w.show();
    EXPECT_EQ(text(w, "edTempo"), "abc");
    EXPECT_TRUE(checked(w, "cbMinimiza")) << "0x10 is true";
    EXPECT_TRUE(checked(w, "cbSom")) << "abc is the default";
    save(w);
    EXPECT_EQ(prompter.texts(Kind::Error), QStringList{"'abc' is not a valid integer value"});
    // Six keys were written before the time conversion failed: MINIMIZA, DIGITAIS, MENSAGEM,
    // SCREENSAVER, CHAR and the [DIGITAIS] PATH. TEMPOPASSAGEM and SOM keep their old text.
    EXPECT_EQ(iniBytes(), "[CONFMEN]\r\nTEMPOPASSAGEM=abc\r\nMINIMIZA=1\r\nSOM=abc\r\n"
                          "DIGITAIS=0\r\nMENSAGEM=DIGITE SUA MENSAGEM\r\nSCREENSAVER=1\r\n"
                          "CHAR=0\r\n[DIGITAIS]\r\nPATH=C:\\KELDORAN32\\DIGITAIS\r\n");
    // Although PATH reached the file, the session's fingerprint folder keeps its earlier value,
    // and the window stays open.
    EXPECT_EQ(dm.session().fingerprintFolder, "C:\\ANTES");
    EXPECT_TRUE(w.isVisible());
}

// The AEJ's values: shown from [AEJ], refused before any key is written
// (the collector's included), written when they hold.
TEST_F(ConfigWindow, WorkingDayFileSettings) {
    const std::string before =
        "[AEJ]\r\nTIPOREP=3\r\nNUMEROREP=00004000040000404\r\nIDDESENV=11222333000181\r\n";
    writeIni(before);
    TfmConfig w(dm);
    w.show();
    // TIPOREP=3 selects combo index 3.
    EXPECT_EQ(child<QComboBox>(w, "cbTipoRep")->currentIndex(), 3);
    EXPECT_EQ(text(w, "edNumeroRep"), "00004000040000404");
    EXPECT_EQ(text(w, "edNomeDesenv"), "Corvaldi");

    child<QLineEdit>(w, "edNumeroRep")->setText("123");
    child<QLineEdit>(w, "edMensagem")->setText("Bom dia");
    // A three-digit REP number is refused before anything is written. The changed message is not
    // saved either, so the file still holds exactly the original bytes.
    save(w);
    EXPECT_EQ(prompter.texts(Kind::Error), QStringList{"O número do REP deve ter 17 dígitos."});
    EXPECT_EQ(iniBytes(), before);

    // Clearing the recorded calls means the next check sees only what the second save produced.
    prompter.calls.clear();
    child<QComboBox>(w, "cbTipoRep")->setCurrentIndex(1);
    child<QLineEdit>(w, "edNumeroRep")->setText("00001000010000101");
    child<QLineEdit>(w, "edCertificado")->setText("C:\\KELDORAN32\\cert.pem");
    child<QLineEdit>(w, "edChave")->setText("C:\\KELDORAN32\\chave.pem");
    save(w);
    EXPECT_TRUE(prompter.calls.empty());
    // Reading [AEJ] back shows that the new type and number were written and that IDDESENV kept
    // its loaded value. With certificate and key paths filled in, signs() reports true.
    const AejSettings a = readAejSettings(*dm.session().ini);
    EXPECT_EQ(a.tipoRep, 1);
    EXPECT_EQ(a.numeroRep, "00001000010000101");
    EXPECT_EQ(a.idDesenv, "11222333000181");
    EXPECT_TRUE(a.signs());
    EXPECT_EQ(value("CONFMEN", "MENSAGEM"), "Bom dia");
}

TEST_F(ConfigWindow, DisplayTextLongerThanTheFieldIsKeptWhole) {
    // The 20-character display text is longer than the 16 characters that typing allows, yet
    // loading shows it whole and saving writes it whole.
    writeIni("[CONFMEN]\r\nTEXTODISPLAY=0123456789ABCDEFGHIJ\r\n");
    TfmConfig w(dm);
    w.show();
    EXPECT_EQ(text(w, "edDisplay"), "0123456789ABCDEFGHIJ");
    save(w);
    EXPECT_EQ(value("CONFMEN", "TEXTODISPLAY"), "0123456789ABCDEFGHIJ");

    // The INI is changed after construction but before show(). The cap checked below applies to
    // typing only.
    TfmConfig fresh(dm);
    dm.session().ini->writeString("CONFMEN", "TEXTODISPLAY", "curto");
    fresh.show();
    child<QLineEdit>(fresh, "edDisplay")->insert("0123456789ABCDEFGHIJ");
    EXPECT_EQ(text(fresh, "edDisplay").size(), 16) << "typing stops at 16";
}

TEST_F(ConfigWindow, SoundsAreWrittenWhileOffAndPlayedThroughThePlayer) {
    // With SOM=0, all six sound controls load disabled, and the custom REGISTRO_OK path must
    // survive a save.
    writeIni("[CONFMEN]\r\nSOM=0\r\nREGISTRO_OK=C:\\SONS\\ok.wav\r\n");
    {
        TfmConfig w(dm);
        w.show();
        for (const char* sound : {"edRegistroOk", "sbProcuraOk", "sbTestaOk", "edRegistroErro",
                                  "sbProcuraErro", "sbTestaErro"})
            EXPECT_FALSE(child<QWidget>(w, sound)->isEnabled()) << sound;
        child<QCheckBox>(w, "cbSom")->click();
        // Enabling follows SOM only at load time, so ticking the box while editing leaves the
        // controls disabled.
        EXPECT_FALSE(child<QWidget>(w, "sbTestaOk")->isEnabled()) << "set only when loading";
        child<QCheckBox>(w, "cbSom")->click();
        save(w);
        EXPECT_EQ(value("CONFMEN", "SOM"), "0");
        EXPECT_EQ(value("CONFMEN", "REGISTRO_OK"), "C:\\SONS\\ok.wav");
        // A save writes the sound paths even while sound is off: the loaded REGISTRO_OK and the
        // default REGISTRO_ERRO.
        EXPECT_EQ(value("CONFMEN", "REGISTRO_ERRO"), "C:\\KELDORAN32\\negado.wav");
    }

    dm.session().ini->writeBool("CONFMEN", "SOM", true);
    TfmConfig w(dm);
    w.show();
    auto* ok = child<QLineEdit>(w, "edRegistroOk");
    // Browse: the chosen file in the form the collector reads; cancel keeps the field.
    prompter.paths.push_back(QString::fromStdString((c / "KELDORAN32" / "bip.wav").string()));
    prompter.paths.push_back(QString());
    child<QToolButton>(w, "sbProcuraOk")->click();
    EXPECT_EQ(ok->text(), "C:\\KELDORAN32\\bip.wav");
    child<QToolButton>(w, "sbProcuraOk")->click();
    EXPECT_EQ(ok->text(), "C:\\KELDORAN32\\bip.wav");
    ASSERT_EQ(prompter.calls.size(), 2u);
    EXPECT_EQ(prompter.calls[0].kind, Kind::OpenFile);
    EXPECT_EQ(prompter.calls[0].text,
              ui::dialogFilter(QString::fromUtf8("Sons compatíveis (*.WAV)|*.WAV")));
    prompter.calls.clear();

    // Test: the file as the platform finds it; an empty field does nothing; a
    // failing sound system is told.
    child<QToolButton>(w, "sbTestaOk")->click();
    child<QLineEdit>(w, "edRegistroErro")->clear();
    // With the error-sound field emptied, its test button plays nothing, so only the OK sound is
    // recorded.
    child<QToolButton>(w, "sbTestaErro")->click();
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0], (c / "KELDORAN32" / "bip.wav").string());
    // "/tmp/" plus 300 characters makes a 305-character name, and only its first 255 characters
    // reach the player.
    const QString longName = QString("/tmp/") + QString(300, 'x');
    ok->setText(longName);
    child<QToolButton>(w, "sbTestaOk")->click();
    ASSERT_EQ(sound.played.size(), 2u);
    EXPECT_EQ(QString::fromStdString(sound.played[1]), longName.left(255));
    // Setting failOnCall to the next call number makes the very next play fail, which should show
    // the sound-device error.
    sound.failOnCall = sound.calls + 1;
    child<QToolButton>(w, "sbTestaOk")->click();
    EXPECT_EQ(prompter.texts(Kind::Error),
              QStringList{"Algum problema ao acessar dispositivo de som"});
}

TEST_F(ConfigWindow, FoldersAreChosenOnTheDrivesAndBecomeTheSession) {
    fs::create_directories(c / "KELDORAN32" / "DIGITAIS" / "Novas");
    fs::create_directories(platform::driveFolder('d') / "Fotos");
    // The stored photo folder no longer exists, so the list settles on FOTOS, the deepest part of
    // the path that still exists.
    writeIni("[CONFMEN]\r\nFOTOS=C:\\KELDORAN32\\FOTOS\\VELHAS\\2019\r\n");
    TfmConfig w(dm);
    w.show();
    // The gone photo folder leaves the list on its nearest existing parent.
    EXPECT_EQ(child<QListWidget>(w, "DirectoryListBox1")->currentItem()->text().trimmed(), "FOTOS");
    auto* drives = child<QComboBox>(w, "DriveComboBox1");
    // Only the C and D drive folders exist here, so D: is second in the combo, at index 1.
    EXPECT_EQ(drives->findText("D:"), 1);
    drives->setCurrentIndex(drives->findText("D:"));
    enter(w, "DirectoryListBox1", "Fotos");
    enter(w, "DirectoryListBox2", "Novas");
    save(w);
    EXPECT_EQ(value("CONFMEN", "FOTOS"), "D:\\Fotos");
    EXPECT_EQ(value("DIGITAIS", "PATH"), "C:\\KELDORAN32\\DIGITAIS\\Novas");
    // The session's photo folder is given a trailing backslash, while the fingerprint folder is
    // kept exactly as chosen.
    EXPECT_EQ(dm.session().photoFolder, "D:\\Fotos\\");
    EXPECT_EQ(dm.session().fingerprintFolder, "C:\\KELDORAN32\\DIGITAIS\\Novas");
    const fs::path dig = c / "KELDORAN32" / "DIGITAIS" / "Novas" / "0012.dig";
    std::ofstream(dig) << "template";
    // The data module looks up a fingerprint file through the session folder that was just set,
    // and resolves it to the local path of code 0012.
    EXPECT_EQ(dm.fingerprintFile("0012").toStdString(), dig.string());

    // A folder outside the drives is written as it is and read back.
    const fs::path outside = fs::path(tdb.root().toStdString()) / "fora";
    fs::create_directories(outside);
    // A path outside every drive folder, given with a trailing slash, shows "/" as its drive and
    // is saved back without the slash.
    dm.session().ini->writeString("DIGITAIS", "PATH", outside.string() + "/");
    TfmConfig again(dm);
    again.show();
    EXPECT_EQ(child<QComboBox>(again, "DriveComboBox2")->currentText(), "/");
    save(again);
    EXPECT_EQ(value("DIGITAIS", "PATH"), outside.string());
}

TEST_F(ConfigWindow, ClosingDiscardsAndTheMenuOpensTheWindow) {
    devices::registerDevicesWindows();
    ASSERT_TRUE(ui::hasWindow(QString::fromLatin1(ui::kTfmConfig)));
    bool seen = false;
    // openWindow runs the window modally and does not return until it closes. A zero-delay timer
    // therefore runs inside that modal loop, where it edits the message and clicks BitBtn2 to
    // close.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TfmConfig*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        seen = true;
        child<QLineEdit>(*w, "edMensagem")->setText("Nunca gravada");
        child<QPushButton>(*w, "BitBtn2")->click();
    });
    ui::openWindow(QString::fromLatin1(ui::kTfmConfig), nullptr, dm);
    EXPECT_TRUE(seen);
    // Closing without saving leaves no INI file at all.
    EXPECT_FALSE(fs::exists(iniPath()));
}

} // namespace
