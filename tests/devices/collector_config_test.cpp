/*
 * Tests reading and saving the collector's settings in KELDO32.INI, along with the integer
 * conversion and folder helpers they rely on. root is declared before ini, so KELDO_ROOT already
 * points at the temporary folder when ini is built. Raw byte helpers write and read the file
 * directly, so the checks see exact line order, key case and line endings. kStart is the start
 * folder that default paths are built from. Each save also updates the SessionState, and the tests
 * check it after both successful and failed saves.
 */
#include "../db/test_support.h"
#include "db/data_module.h"
#include "devices/collector_config.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace keldo;
using namespace keldo::devices;
namespace fs = std::filesystem;

namespace {

class CollectorConfig : public ::testing::Test {
protected:
    fs::path iniPath() const { return ini.path(); }
    void writeIni(const std::string& bytes) {
        fs::create_directories(iniPath().parent_path());
        // Binary mode keeps \r\n and a lone \n exactly as given, which the byte comparisons depend
        // on.
        std::ofstream(iniPath(), std::ios::binary) << bytes;
    }
    std::string iniBytes() const {
        std::ifstream in(iniPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Defaults built from kStart appear under C:\KELDORAN32\, as for the two .wav files and the
    // two folders.
    CollectorSettings read() { return readCollectorSettings(ini, kStart); }

    static inline const QString kStart = QStringLiteral("C:\\KELDORAN32\\");
    keldo::testing::TempRoot root;
    platform::IniFile ini{"KELDO32.INI"};
    db::SessionState session;
};

TEST_F(CollectorConfig, MissingFileGivesEveryDefault) {
    const CollectorSettings s = read();
    EXPECT_EQ(s.mensagem, "DIGITE SUA MENSAGEM");
    EXPECT_EQ(s.tempoPassagem, "3");
    EXPECT_EQ(s.textoDisplay, "   CORVALDI");
    EXPECT_EQ(s.casasCracha, "6");
    EXPECT_EQ(s.registroOk, "C:\\KELDORAN32\\registrado.wav");
    EXPECT_EQ(s.registroErro, "C:\\KELDORAN32\\negado.wav");
    EXPECT_EQ(s.fotos, "C:\\KELDORAN32\\FOTOS");
    EXPECT_EQ(s.digitaisPath, "C:\\KELDORAN32\\DIGITAIS");
    EXPECT_EQ(s.portaSerial, 0);
    // The first four flags default to on and the other nine to off.
    const bool on[] = {s.screenSaver, s.som, s.leitorSerial, s.exportaPto};
    const bool off[] = {s.minimiza,    s.charMask, s.digitais, s.esperaPonto, s.mantemMinimizado,
                        s.leitorTouch, s.hasp,     s.lcd,      s.tavrun};
    for (bool b : on)
        EXPECT_TRUE(b);
    for (bool b : off)
        EXPECT_FALSE(b);
    EXPECT_EQ(backupRecipient(ini), QString::fromLatin1(kSupportMailbox));
    EXPECT_FALSE(fs::exists(iniPath())) << "reading never creates the file";
}

TEST_F(CollectorConfig, ValuesAreReadAsTheCollectorWritesThem) {
    // Each value probes one reading rule. A non-numeric flag keeps its default; 0x10 reads as hex
    // sixteen, so true; -1 is true; 0X0 is zero. Text fields keep non-numeric text. Trailing
    // backslashes and slashes are trimmed from folders, spaces around the badge digit count are
    // dropped, and section and key names match regardless of case.
    writeIni("[CONFMEN]\r\nSOM=abc\r\nSCREENSAVER=0\r\nMINIMIZA=0x10\r\nCHAR=-1\r\n"
             "LCD=0X0\r\nTEMPOPASSAGEM=abc\r\nPORTASERIAL=1\r\nFOTOS=C:\\FOTOS\\\r\n"
             "casascracha= 8 \r\n[digitais]\r\npath=/srv/digitais//\r\n"
             "[ENVIAR]\r\nPARA=rh@empresa.com.br\r\n");
    const CollectorSettings s = read();
    EXPECT_TRUE(s.som) << "abc gives the default";
    EXPECT_FALSE(s.screenSaver);
    EXPECT_TRUE(s.minimiza) << "0x10 is sixteen";
    EXPECT_TRUE(s.charMask);
    EXPECT_FALSE(s.lcd);
    EXPECT_EQ(s.tempoPassagem, "abc") << "a text field shows what the file holds";
    EXPECT_EQ(s.portaSerial, 1);
    EXPECT_EQ(s.fotos, "C:\\FOTOS");
    EXPECT_EQ(s.casasCracha, "8");
    EXPECT_EQ(s.digitaisPath, "/srv/digitais");
    EXPECT_EQ(backupRecipient(ini), "rh@empresa.com.br");
}

// INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit an int before
// negation.
TEST_F(CollectorConfig, IntegersConvertAsTheOriginalConversion) {
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"3", true, 3},
                 {"  12", true, 12},
                 {"+5", true, 5},
                 {"-5", true, -5},
                 {"2147483647", true, 2147483647},
                 {"-2147483648", true, -2147483647 - 1},
                 {"2147483648", false, 0},
                 {"12 ", false, 0},
                 {"", false, 0},
                 {"-", false, 0},
                 {"abc", false, 0},
                 {"1.5", false, 0},
                 {"٣", false, 0}};
    // Accepted: leading spaces, one sign, and decimal digits within the 32-bit range, so
    // 2147483647 passes and 2147483648 fails. Rejected: trailing spaces, empty text, a lone sign,
    // decimals and non-ASCII digits. Each rejection throws ConfigError.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        if (c.ok) {
            EXPECT_EQ(toInteger(text), c.value);
        } else {
            try {
                toInteger(text);
                ADD_FAILURE() << "converted";
            } catch (const ConfigError& e) {
                // The message quotes the input exactly as given, spaces included.
                EXPECT_EQ(e.text(), QStringLiteral("'%1' is not a valid integer value").arg(text));
            }
        }
    }
}

TEST_F(CollectorConfig, SaveKeepsEveryOtherLineAndWritesInTheCollectorsOrder) {
    const std::string before = "; configuracao do coletor\r\n[OUTRA]\r\nA=1\r\n\r\n"
                               "[confmen]\r\nTavrun=1\r\n; fim\r\nSom=0\r\nLIXO=x\r\n\r\n"
                               "[CORDENADAS]\r\nPOSNOME=7\n";
    writeIni(before);
    CollectorSettings s = read();
    s.tavrun = false;
    s.tempoPassagem = QStringLiteral(" 5");
    s.fotos = QStringLiteral("C:\\FOTOS\\");
    // Keys already present are rewritten in place in their own spelling (Tavrun stays Tavrun), and
    // comments, unknown keys and other sections are kept. Missing keys are appended after the
    // section's last key, before its closing blank line, in the collector's order and spelling.
    // PATH goes into a new [DIGITAIS] section at the end, after a last line that ended in a bare
    // \n. " 5" is stored as 5 and the photo folder loses its trailing backslash.
    saveCollectorSettings(ini, s, session);
    const std::string expected =
        "; configuracao do coletor\r\n[OUTRA]\r\nA=1\r\n\r\n"
        "[confmen]\r\nTavrun=0\r\n; fim\r\nSom=0\r\nLIXO=x\r\n"
        "DIGITAIS=0\r\nMENSAGEM=DIGITE SUA MENSAGEM\r\nMINIMIZA=0\r\nSCREENSAVER=1\r\n"
        "CHAR=0\r\nTEMPOPASSAGEM=5\r\nREGISTRO_OK=C:\\KELDORAN32\\registrado.wav\r\n"
        "REGISTRO_ERRO=C:\\KELDORAN32\\negado.wav\r\nFOTOS=C:\\FOTOS\r\nPORTASERIAL=0\r\n"
        "LEITORSERIAL=1\r\nLEITORTOUCH=0\r\nHASP=0\r\nLCD=0\r\nTEXTODISPLAY=   CORVALDI\r\n"
        "mantemminimizado=0\r\nEXPORTAPTO=1\r\ncasascracha=6\r\nesperaponto=0\r\n\r\n"
        "[CORDENADAS]\r\nPOSNOME=7\n"
        "[DIGITAIS]\r\nPATH=C:\\KELDORAN32\\DIGITAIS\r\n";
    EXPECT_EQ(iniBytes(), expected);
}

TEST_F(CollectorConfig, SessionFollowsTheSave) {
    const struct {
        const char* fotos;
        const char* digitais;
        bool verificar, procurar;
        const char* photoFolder;
        const char* fingerprintFolder;
        bool inUse;
    } cases[] = {
        {"C:\\FOTOS\\", "C:\\DIG\\", false, true, "C:\\FOTOS\\", "C:\\DIG", true},
        {"/srv/fotos", "/srv/dig/", true, false, "/srv/fotos/", "/srv/dig", true},
        {"C:", "/", false, false, "C:\\", "/", false},
    };
    // The same ini is reused across cases. The photo folder gains a trailing separator in its own
    // style: a backslash for drive form, a slash otherwise. The fingerprint folder loses its
    // trailing one unless it is a bare root. Fingerprints count as in use when either the verify
    // or the search flag is set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fotos);
        CollectorSettings s = read();
        s.fotos = QString::fromUtf8(c.fotos);
        s.digitaisPath = QString::fromUtf8(c.digitais);
        s.digitais = c.verificar;
        s.esperaPonto = c.procurar;
        saveCollectorSettings(ini, s, session);
        EXPECT_EQ(session.photoFolder, c.photoFolder);
        EXPECT_EQ(session.fingerprintFolder, c.fingerprintFolder);
        EXPECT_EQ(session.fingerprintsInUse, c.inUse);
        EXPECT_EQ(ini.readString("DIGITAIS", "PATH", ""), c.fingerprintFolder);
    }
}

TEST_F(CollectorConfig, FailedSaveStopsAtItsKeyAndLeavesTheSession) {
    writeIni("[CONFMEN]\r\nTEMPOPASSAGEM=9\r\nSOM=0\r\nTAVRUN=0\r\n");
    session.photoFolder = QStringLiteral("C:\\ANTES\\");
    session.fingerprintFolder = QStringLiteral("C:\\ANTES");
    CollectorSettings s = read();
    s.digitaisPath = QStringLiteral("C:\\NOVO");
    s.digitais = true;
    s.mensagem = QStringLiteral("Olá");
    s.minimiza = s.charMask = true;
    s.screenSaver = false;
    s.tempoPassagem = QStringLiteral("abc");
    s.som = true;
    s.tavrun = true;
    // Keys are written one at a time in the collector's order, so the bad TEMPOPASSAGEM stops the
    // save at its key. DIGITAIS through CHAR are already written, with MENSAGEM stored one byte
    // per character, and the [DIGITAIS] PATH is written too. TEMPOPASSAGEM keeps 9, SOM and TAVRUN
    // keep their old values, and the session is not changed at all.
    try {
        saveCollectorSettings(ini, s, session);
        FAIL() << "saved";
    } catch (const ConfigError& e) {
        EXPECT_EQ(e.text(), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(iniBytes(), "[CONFMEN]\r\nTEMPOPASSAGEM=9\r\nSOM=0\r\nTAVRUN=0\r\n"
                          "DIGITAIS=1\r\nMENSAGEM=Ol\xe1\r\nMINIMIZA=1\r\nSCREENSAVER=0\r\n"
                          "CHAR=1\r\n[DIGITAIS]\r\nPATH=C:\\NOVO\r\n");
    EXPECT_EQ(session.photoFolder, "C:\\ANTES\\");
    EXPECT_EQ(session.fingerprintFolder, "C:\\ANTES");
    EXPECT_FALSE(session.fingerprintsInUse);

    // A text that would break its line stops the save at its key too.
    s.tempoPassagem = QStringLiteral("4");
    s.registroOk = QStringLiteral("/tmp/a\nSOM=0.wav");
    try {
        // The line break is refused at REGISTRO_OK's own key. SOM, written earlier in the order,
        // already holds 1, while REGISTRO_ERRO, which comes after it, is never written.
        saveCollectorSettings(ini, s, session);
        FAIL() << "saved";
    } catch (const ConfigError& e) {
        EXPECT_EQ(e.text(), QString::fromUtf8("O valor de REGISTRO_OK não pode conter quebras "
                                              "de linha."));
    }
    EXPECT_EQ(ini.readString("CONFMEN", "SOM", ""), "1");
    EXPECT_FALSE(ini.valueExists("CONFMEN", "REGISTRO_ERRO"));
    EXPECT_EQ(session.fingerprintFolder, "C:\\ANTES");
}

TEST_F(CollectorConfig, RefusedWriteIsTheOperatorsMessage) {
    // A folder in the file's place: the file can be neither read nor replaced.
    fs::create_directories(iniPath());
    try {
        // The refusal comes back as the operator's message naming the file, and the session is
        // left untouched.
        saveCollectorSettings(ini, read(), session);
        FAIL() << "saved";
    } catch (const ConfigError& e) {
        EXPECT_EQ(e.text(), "Unable to write to KELDO32.INI");
    }
    EXPECT_TRUE(session.fingerprintFolder.isEmpty());
}

TEST_F(CollectorConfig, FoldersAreStoredInDriveFormAndFoundAgain) {
    // driveFolder maps a drive letter to a real directory on this machine. storedFolder turns a
    // path under it back into drive form with backslashes and no trailing separator. Other paths
    // lose only their trailing slash, and a bare drive or root stays as it is.
    const fs::path c = platform::driveFolder('c');
    fs::create_directories(c / "Keldoran32" / "Fotos");
    EXPECT_EQ(storedFolder(c / "Keldoran32" / "Fotos"), "C:\\Keldoran32\\Fotos");
    EXPECT_EQ(storedFolder(c / "Keldoran32" / "Fotos/"), "C:\\Keldoran32\\Fotos");
    EXPECT_EQ(storedFolder(c), "C:");
    EXPECT_EQ(storedFolder("/srv/fotos/"), "/srv/fotos");
    EXPECT_EQ(storedFolder("/"), "/");

    const struct {
        const char* stored;
        fs::path found;
    } cases[] = {
        {"C:\\KELDORAN32\\FOTOS", c / "Keldoran32" / "Fotos"},
        {"c:\\keldoran32\\fotos\\", c / "Keldoran32" / "Fotos"},
        {"C:\\KELDORAN32\\FOTOS\\ANTIGAS\\2019", c / "Keldoran32" / "Fotos"},
        {"C:\\NADA\\MAIS", c},
        {"D:\\FOTOS", platform::driveFolder('d')},
        {"\\KELDORAN32", c / "Keldoran32"},
    };
    // Drive form is matched case-insensitively against what is on disk and returned in the disk's
    // spelling. Missing parts are dropped up to the deepest existing folder: missing ANTIGAS\2019
    // gives Fotos, and missing NADA gives the drive itself. A path with no drive is taken on C.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stored);
        EXPECT_EQ(existingFolder(QString::fromUtf8(k.stored)), k.found);
    }
    const fs::path native = fs::path(root.path().toStdString()) / "fora";
    fs::create_directories(native);
    // Native paths fall back the same way: the missing sumiu/x gives the fora folder made under
    // the test root.
    EXPECT_EQ(existingFolder(QString::fromStdString((native / "sumiu" / "x").string())), native);
}

} // namespace
