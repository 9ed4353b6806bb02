/*
 * Builds the data collector's settings dialog, loads the collector and AEJ settings into it the
 * first time it is shown, and writes them back when "Grava" is clicked. Both loading and saving go
 * through ini(), which returns the session's INI file or one the dialog opens for itself and
 * keeps. typed() and typedAej() read the widgets back into the same two settings types, and saving
 * checks the AEJ values before anything is written. Two pairs of check boxes exclude each other,
 * and small helpers let the user pick a sound, certificate or key file and play a sound to test
 * it.
 */
#include "TfmConfig.h"

#include "db/data_module.h"
#include "folder_chooser.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "ui/prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace keldo::devices {

namespace {

// sndPlaySound took the name in a 256-byte buffer.
constexpr int kMaxSoundPathLength = 255;
// Typing limit for the clock display text; FormShow() can raise it to fit a longer stored text.
constexpr int kMaxDisplayLength = 16;

// The helpers below set the object name with each widget, so every control can be found by that
// name.
QCheckBox* checkBox(QWidget* parent, const char* caption, const char* name, const QString& hint) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setToolTip(hint);
    return c;
}

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& hint) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(hint);
    return e;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text,
                        const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    // An empty hint leaves the tool tip unset rather than setting a blank one.
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QGroupBox* group(QWidget* parent, const char* caption, const char* name) {
    auto* g = new QGroupBox(QString::fromUtf8(caption), parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

// Checking one box of a pair unchecks the other; unchecking does nothing.
void interlock(QCheckBox* a, QCheckBox* b) {
    // Unchecking `b` emits toggled(false), which the other handler ignores, so the pair never
    // ping-pongs.
    QObject::connect(a, &QCheckBox::toggled, b, [b](bool on) {
        if (on)
            b->setChecked(false);
    });
    QObject::connect(b, &QCheckBox::toggled, a, [a](bool on) {
        if (on)
            a->setChecked(false);
    });
}

// A path as the collector reads it: "C:\..." when it lies under a drive
// folder, native otherwise.
QString storedPath(const QString& native) {
    // Falls back to the native path when no Windows form exists for it, so a path outside the
    // drive folders is stored as chosen.
    if (auto win = platform::toWindows(native.toStdString()))
        return QString::fromStdString(*win);
    return native;
}

} // namespace

// One shared tool tip for every control that needs the extra equipment.
QString TfmConfig::equipmentHint() {
    return QString::fromUtf8(
               "Requer equipamento. Para dúvidas, entre em contato com a Corvaldi: ") +
           QString::fromLatin1(kMakerWebAddress);
}

// The lines are kept as they are shown, leading blank lines and trailing spaces included, since
// Memo1 centres each line on its own.
QStringList TfmConfig::helpLines() {
    static const char* const lines[] = {"",
                                        "",
                                        "",
                                        "Todas as informações contidas ",
                                        "nessa tela são de uso exclusivo do ",
                                        "módulo coleta de dados, com ",
                                        "excessão do diretório de fotos.",
                                        "",
                                        "Escolha entre as opções gerais,  ",
                                        "iniciar o módulo coleta minimizado, ",
                                        "na barra de tarefas, proteção de ",
                                        "tela, para aumentar a vida útil do ",
                                        "monitor, mascarar caracteres, para ",
                                        "impedir que outras pessoas saibam ",
                                        "qual o código de cada colaborador.",
                                        "",
                                        "Se por acaso não for possível ",
                                        "deixar um monitor visível para a ",
                                        "conferência do registro do ponto, ",
                                        "basta selecionar para o software ",
                                        "emitir sons.",
                                        "",
                                        "Para saber mais sobre os tipos de ",
                                        "leitores, entre em contato com a ",
                                        "assistência técnica."};
    QStringList out;
    for (const char* l : lines)
        out << QString::fromUtf8(l);
    return out;
}

// The window is built here, but no setting is read until the first show (see showEvent()), so
// construction never touches the INI file.
TfmConfig::TfmConfig(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmConfig"));
    setWindowTitle(QString::fromUtf8("Configurações do módulo coletor de dados"));
    const QString equipment = equipmentHint();

    // The group boxes keep generic object names, so code that finds them by name depends on these
    // strings.
    auto* gbMensagem = group(this, "Mensagem para TODOS os colaboradores", "GroupBox1");
    gbMensagem->setToolTip(
        QString::fromUtf8("Digite a linha que será exibida na tela de entrada de dados"));
    edMensagem = lineEdit(gbMensagem, "edMensagem",
                          QString::fromUtf8("Digite uma mensagem para que ela apareça no módulo "
                                            "coleta para todos os colaboradores"));
    (new QVBoxLayout(gbMensagem))->addWidget(edMensagem);

    auto* gbOpcoes = group(this, "Opções gerais", "GroupBox2");
    cbMinimiza = checkBox(gbOpcoes, "Iniciar minimizado", "cbMinimiza",
                          QString::fromUtf8("Marque está opção para que o módulo coleta "
                                            "inicialize minimizado"));
    cbMantemMinimizado = checkBox(gbOpcoes, "Mantém minimizado", "cbMantemMinimizado",
                                  QString::fromUtf8("Marque esse recurso para manter o programa "
                                                    "minimizado, após o registro do ponto"));
    cbScreenSaver = checkBox(gbOpcoes, "Proteção de tela", "cbScreenSaver",
                             QString::fromUtf8("Marque está opção para que o módulo coleta "
                                               "inicialize como proteção de tela"));
    cbChar = checkBox(gbOpcoes, "Mascarar caracteres ", "cbChar",
                      QString::fromUtf8("Deixa mascarado o caracter digitado no módulo Coleta"));
    cbDigitais = checkBox(gbOpcoes, "Verificar digital", "cbDigitais",
                          QString::fromUtf8("Possibilita a verificação de digitais dos "
                                            "colaboradores"));
    cbHasp = checkBox(gbOpcoes, "Relógio de tempo real ", "cbHasp",
                      QString::fromUtf8("Habilitado, o programa passa a usar a data/hora do "
                                        "equipamento (Time hasp)"));
    cbEsperaPonto = checkBox(gbOpcoes, "Procurar digitais", "cbEsperaPonto",
                             QString::fromUtf8("Esse recurso possibilita que o colaborador seja "
                                               "localizado, apenas pela sua digital"));
    cbExportaPto = checkBox(gbOpcoes, "Exportar PTO", "cbExportaPto",
                            QString::fromUtf8("Exporta dados em um formato reconhecido pelo "
                                              "Corvaldi"));
    const QString tempoHint =
        QString::fromUtf8("Tempo em segundos para  manter a tela do módulo Coleta aberto");
    edTempo = lineEdit(gbOpcoes, "edTempo", tempoHint);
    // Wide enough for six digits in the field's own font.
    edTempo->setMaximumWidth(edTempo->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    auto* lbTempo = new QLabel(QString::fromUtf8("Tempo de exibição"), gbOpcoes);
    lbTempo->setBuddy(edTempo);
    auto* opcoes = new QGridLayout(gbOpcoes);
    opcoes->addWidget(cbMinimiza, 0, 0);
    opcoes->addWidget(cbMantemMinimizado, 0, 1);
    opcoes->addWidget(cbScreenSaver, 1, 0);
    opcoes->addWidget(cbChar, 1, 1);
    opcoes->addWidget(cbDigitais, 2, 0);
    opcoes->addWidget(cbHasp, 2, 1);
    opcoes->addWidget(cbEsperaPonto, 3, 0);
    opcoes->addWidget(cbExportaPto, 3, 1);
    auto* tempo = new QHBoxLayout;
    tempo->addWidget(lbTempo);
    tempo->addWidget(edTempo);
    tempo->addStretch();
    opcoes->addLayout(tempo, 4, 0, 1, 2);

    auto* gbRelogio = group(this, "Relógio Online", "GroupBox3");
    cbLcd = checkBox(gbRelogio, "Clock", "cbLcd", equipment);
    edDisplay = lineEdit(gbRelogio, "edDisplay", equipment);
    // Set before any text is loaded; FormShow() may widen it so that a longer stored text is not
    // cut.
    edDisplay->setMaxLength(kMaxDisplayLength);
    // A fixed-width font, so the text lines up character for character with what the clock display
    // will show.
    edDisplay->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* lbDisplay = new QLabel(QStringLiteral("Exibir no Relógio Online:"), gbRelogio);
    lbDisplay->setBuddy(edDisplay);
    auto* relogio = new QVBoxLayout(gbRelogio);
    relogio->addWidget(cbLcd);
    relogio->addWidget(lbDisplay);
    relogio->addWidget(edDisplay);

    auto* gbTavrun = group(this, "Tavrun", "GroupBox4");
    cbTavrun = checkBox(gbTavrun, "Ativar uso do tavrun", "cbTavrun", equipment);
    edCasasCracha = lineEdit(gbTavrun, "edCasasCracha", equipment);
    edCasasCracha->setMaximumWidth(
        edCasasCracha->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    auto* lbCasas = new QLabel(QString::fromUtf8("Dígitos do cartão"), gbTavrun);
    lbCasas->setBuddy(edCasasCracha);
    auto* tavrun = new QGridLayout(gbTavrun);
    tavrun->addWidget(cbTavrun, 0, 0, 1, 2);
    tavrun->addWidget(lbCasas, 1, 0);
    tavrun->addWidget(edCasasCracha, 1, 1);

    const QString driveHint = QStringLiteral("Driver existentes em seu computador");
    auto* gbFotos = group(this, "Pasta com fotos", "GroupBox5");
    // Each chooser is built from a drive list and a folder list; the two names are their object
    // names.
    fotos_ = new FolderChooser(QStringLiteral("DriveComboBox1"),
                               QStringLiteral("DirectoryListBox1"), gbFotos);
    fotos_->setHints(driveHint, QString::fromUtf8("Selecione a pasta onde são guardadas as fotos "
                                                  "dos colaboradores"));
    (new QVBoxLayout(gbFotos))->addWidget(fotos_);

    auto* gbSons = group(this, "Sons", "GroupBox6");
    cbSom = checkBox(gbSons, "Habilitar sons", "cbSom",
                     QString::fromUtf8("Habilita os sons no módulo coleta informando se o ponto "
                                       "foi registrado ou o acesso está negado"));
    const QString okHint = QString::fromUtf8("Caminho para o som de informação de ponto "
                                             "registrado");
    const QString erroHint = QString::fromUtf8("Caminho para o som de informação de acesso "
                                               "negado");
    const QString testar = QStringLiteral("Testar");
    edRegistroOk = lineEdit(gbSons, "edRegistroOk", okHint);
    sbProcuraOk = toolButton(gbSons, "sbProcuraOk", QStringLiteral("..."), okHint);
    sbTestaOk = toolButton(gbSons, "sbTestaOk", QString::fromUtf8("♪"), testar);
    edRegistroErro = lineEdit(gbSons, "edRegistroErro", erroHint);
    sbProcuraErro = toolButton(gbSons, "sbProcuraErro", QStringLiteral("..."), erroHint);
    sbTestaErro = toolButton(gbSons, "sbTestaErro", QString::fromUtf8("♪"), testar);
    auto* sons = new QGridLayout(gbSons);
    sons->addWidget(cbSom, 0, 0, 1, 4);
    sons->addWidget(new QLabel(QStringLiteral("Registro do ponto"), gbSons), 1, 0);
    sons->addWidget(edRegistroOk, 1, 1);
    sons->addWidget(sbProcuraOk, 1, 2);
    sons->addWidget(sbTestaOk, 1, 3);
    sons->addWidget(new QLabel(QStringLiteral("Erro no registro "), gbSons), 2, 0);
    sons->addWidget(edRegistroErro, 2, 1);
    sons->addWidget(sbProcuraErro, 2, 2);
    sons->addWidget(sbTestaErro, 2, 3);
    // Both sound rows share browse() and play(); each lambda only picks the field the button
    // belongs to.
    connect(sbProcuraOk, &QToolButton::clicked, this, [this] { browse(edRegistroOk); });
    connect(sbProcuraErro, &QToolButton::clicked, this, [this] { browse(edRegistroErro); });
    connect(sbTestaOk, &QToolButton::clicked, this, [this] { play(edRegistroOk); });
    connect(sbTestaErro, &QToolButton::clicked, this, [this] { play(edRegistroErro); });

    auto* gbPorta = group(this, "Porta serial", "RadioGroup1");
    gbPorta->setToolTip(QStringLiteral("Determine a porta de entrada para comunicação"));
    rbCom1 = new QRadioButton(QStringLiteral("COM 1"), gbPorta);
    rbCom1->setObjectName(QStringLiteral("rbCom1"));
    rbCom2 = new QRadioButton(QStringLiteral("COM 2"), gbPorta);
    rbCom2->setObjectName(QStringLiteral("rbCom2"));
    // Ids 0 and 1 match the stored port number, so FormShow() and typed() can map between the two
    // directly.
    rgPorta = new QButtonGroup(this);
    rgPorta->addButton(rbCom1, 0);
    rgPorta->addButton(rbCom2, 1);
    auto* porta = new QHBoxLayout(gbPorta);
    porta->addWidget(rbCom1);
    porta->addWidget(rbCom2);

    auto* gbLeitores = group(this, "Tipo de leitores", "GroupBox7");
    const QString requer = QStringLiteral("Requer equipamento");
    cbLeitorSerial =
        checkBox(gbLeitores, "Leitores seriais (código de barras)", "cbLeitorSerial", requer);
    cbLeitorTouch = checkBox(gbLeitores, "Leitor de memórias (touch)", "cbLeitorTouch", requer);
    auto* leitores = new QVBoxLayout(gbLeitores);
    leitores->addWidget(cbLeitorSerial);
    leitores->addWidget(cbLeitorTouch);

    auto* gbDigitais = group(this, "  Pasta com Digitais  ", "GroupBox8");
    digitais_ = new FolderChooser(QStringLiteral("DriveComboBox2"),
                                  QStringLiteral("DirectoryListBox2"), gbDigitais);
    digitais_->setHints(driveHint, QString::fromUtf8("Selecione a pasta onde são guardadas as "
                                                     "digitais dos colaboradores"));
    (new QVBoxLayout(gbDigitais))->addWidget(digitais_);

    auto* gbAej = group(this, "AEJ - Arquivo Eletrônico de Jornada", "GroupBox9");
    cbTipoRep = new QComboBox(gbAej);
    cbTipoRep->setObjectName(QStringLiteral("cbTipoRep"));
    // The item index is the stored REP type: 0 is "not configured", 1 to 3 the three kinds.
    cbTipoRep->addItems({QString::fromUtf8("Não configurado"), QStringLiteral("1 - REP-C"),
                         QStringLiteral("2 - REP-A"), QStringLiteral("3 - REP-P")});
    cbTipoRep->setToolTip(QString::fromUtf8("Tipo do registrador eletrônico de ponto que grava as "
                                            "marcações do coletor"));
    edNumeroRep =
        lineEdit(gbAej, "edNumeroRep",
                 QString::fromUtf8("Número de fabricação do REP do coletor (17 dígitos)"));
    // Accepts from none up to 17 digits, so an empty or short number can still be typed; anything
    // but digits is refused as it is typed or pasted.
    edNumeroRep->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,17}")), edNumeroRep));
    cbTipoDesenv = new QComboBox(gbAej);
    cbTipoDesenv->setObjectName(QStringLiteral("cbTipoDesenv"));
    // Index 0 is CNPJ and 1 is CPF; typedAej() stores the index plus one.
    cbTipoDesenv->addItems({QStringLiteral("CNPJ"), QStringLiteral("CPF")});
    edIdDesenv =
        lineEdit(gbAej, "edIdDesenv",
                 QString::fromUtf8("CNPJ ou CPF do desenvolvedor do programa, só dígitos"));
    // Up to 14 digits, enough for a CNPJ; a CPF fits as well.
    edIdDesenv->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,14}")), edIdDesenv));
    edNomeDesenv =
        lineEdit(gbAej, "edNomeDesenv", QString::fromUtf8("Razão social ou nome do desenvolvedor"));
    edEmailDesenv = lineEdit(gbAej, "edEmailDesenv", QString::fromUtf8("E-mail do desenvolvedor"));
    const QString certHint =
        QString::fromUtf8("Certificado (PEM) que assina o AEJ num arquivo .p7s à parte");
    edCertificado = lineEdit(gbAej, "edCertificado", certHint);
    sbCertificado = toolButton(gbAej, "sbCertificado", QStringLiteral("..."), certHint);
    const QString keyHint = QString::fromUtf8("Chave privada (PEM) do certificado");
    edChave = lineEdit(gbAej, "edChave", keyHint);
    sbChave = toolButton(gbAej, "sbChave", QStringLiteral("..."), keyHint);
    // Written as caption|pattern pairs and handed to ui::dialogFilter, like the sound filter in
    // browse().
    const QString pem = QString::fromUtf8("Arquivos PEM (*.pem *.crt *.key)|*.pem;*.crt;*.key|"
                                          "Todos os arquivos|*.*");
    // The filter string is captured by value, since the lambdas outlive this constructor's locals.
    connect(sbCertificado, &QToolButton::clicked, this,
            [this, pem] { browseCertificate(edCertificado, pem); });
    connect(sbChave, &QToolButton::clicked, this, [this, pem] { browseCertificate(edChave, pem); });
    auto* aej = new QGridLayout(gbAej);
    // Labels are made with their buddy set, so the mnemonic of each caption moves focus to its
    // field.
    auto label = [gbAej](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), gbAej);
        l->setBuddy(buddy);
        return l;
    };
    // Two fields a row, under the folders and the help, so that the window
    // keeps the size the collector's settings give it.
    aej->addWidget(label("REP do coletor", cbTipoRep), 0, 0);
    aej->addWidget(cbTipoRep, 0, 1);
    aej->addWidget(label("Número", edNumeroRep), 0, 3);
    aej->addWidget(edNumeroRep, 0, 4);
    aej->addWidget(label("Desenvolvedor", cbTipoDesenv), 1, 0);
    aej->addWidget(cbTipoDesenv, 1, 1);
    aej->addWidget(label("CNPJ/CPF", edIdDesenv), 1, 3);
    aej->addWidget(edIdDesenv, 1, 4);
    aej->addWidget(label("Nome", edNomeDesenv), 2, 0);
    aej->addWidget(edNomeDesenv, 2, 1);
    aej->addWidget(label("E-mail", edEmailDesenv), 2, 3);
    aej->addWidget(edEmailDesenv, 2, 4);
    aej->addWidget(label("Certificado", edCertificado), 3, 0);
    aej->addWidget(edCertificado, 3, 1);
    aej->addWidget(sbCertificado, 3, 2);
    aej->addWidget(label("Chave", edChave), 3, 3);
    aej->addWidget(edChave, 3, 4);
    aej->addWidget(sbChave, 3, 5);
    // Columns 1 and 4 hold the fields and take all the extra width; the label and "..." columns
    // keep their natural size.
    aej->setColumnStretch(1, 1);
    aej->setColumnStretch(4, 1);

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setStyleSheet(QStringLiteral("QTextEdit { background-color: #ffffe1; }"));
    Memo1->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    Memo1->setPlainText(helpLines().join(QLatin1Char('\n')));
    // Made wide enough for one of the longest help lines, so the centred lines do not wrap.
    Memo1->setMinimumWidth(Memo1->fontMetrics().horizontalAdvance(
                               QStringLiteral("tela, para aumentar a vida útil do ")) +
                           32);

    // Fingerprint check against fingerprint search, and the online clock against Tavrun: only one
    // box of each pair can be on.
    interlock(cbDigitais, cbEsperaPonto);
    interlock(cbLcd, cbTavrun);

    BitBtn1 = new QPushButton(QStringLiteral("&Grava"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // "Grava" saves without closing the window; only "Retorna" closes it, through reject().
    connect(BitBtn1, &QPushButton::clicked, this, &TfmConfig::BitBtn1Click);
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("&Retorna"));
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* left = new QVBoxLayout;
    left->addWidget(gbMensagem);
    left->addWidget(gbOpcoes);
    auto* devices = new QHBoxLayout;
    devices->addWidget(gbRelogio);
    devices->addWidget(gbTavrun);
    left->addLayout(devices);
    left->addWidget(gbSons);
    auto* ports = new QHBoxLayout;
    ports->addWidget(gbPorta);
    ports->addWidget(gbLeitores);
    left->addLayout(ports);
    auto* folders = new QVBoxLayout;
    folders->addWidget(gbFotos);
    folders->addWidget(gbDigitais);
    auto* help = new QHBoxLayout;
    help->addLayout(folders);
    help->addWidget(Memo1);
    auto* right = new QVBoxLayout;
    // The folder and help row takes the spare height, so the AEJ group keeps its natural height at
    // the bottom.
    right->addLayout(help, 1);
    right->addWidget(gbAej);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    finishLayout(ui::Placement::ScreenCentre, 0, 480);
}

TfmConfig::~TfmConfig() = default;

// Returns the same object on every call, so FormShow() and BitBtn1Click() read and write one file
// even when the session has no handle.
platform::IniFile& TfmConfig::ini() {
    if (platform::IniFile* session = dm_.session().ini.get())
        return *session;
    // A session whose start-up stopped before the INI handle: the handle is
    // only the file's name, so the window makes its own.
    if (!ownIni_)
        ownIni_ = std::make_unique<platform::IniFile>("KELDO32.INI");
    // The dialog owns this file, and it lives as long as the dialog does.
    return *ownIni_;
}

void TfmConfig::showEvent(QShowEvent* event) {
    // Loads the settings only on the first show; showing the window again keeps whatever the user
    // has typed since.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    FixedDialog::showEvent(event);
}

void TfmConfig::FormShow() {
    // The startup directory is handed to the reader along with the file.
    const CollectorSettings s = readCollectorSettings(ini(), dm_.session().startupDirectory);
    // In the order the keys are read: each box's interlock runs as it is set.
    edMensagem->setText(s.mensagem);
    // With both boxes of a pair stored as on, the later one wins: digitais=true and
    // esperaPonto=true leave only "Procurar digitais" checked, and lcd=true with tavrun=true leave
    // only "Ativar uso do tavrun".
    cbMinimiza->setChecked(s.minimiza);
    cbScreenSaver->setChecked(s.screenSaver);
    cbChar->setChecked(s.charMask);
    cbDigitais->setChecked(s.digitais);
    cbEsperaPonto->setChecked(s.esperaPonto);
    cbMantemMinimizado->setChecked(s.mantemMinimizado);
    edTempo->setText(s.tempoPassagem);
    cbSom->setChecked(s.som);
    edRegistroOk->setText(s.registroOk);
    edRegistroErro->setText(s.registroErro);
    fotos_->setFolder(s.fotos);
    digitais_->setFolder(s.digitaisPath);
    // A radio group shows no port for an index it does not have.
    rgPorta->setExclusive(false);
    // 0 checks COM 1, any value from 1 up checks COM 2, and a negative value such as -1 leaves
    // both unchecked; a stored 5 is therefore saved back as 1.
    rbCom1->setChecked(s.portaSerial == 0);
    rbCom2->setChecked(s.portaSerial >= 1);
    // Exclusivity is turned back on only after both buttons are set, so one manual click picks a
    // single port again.
    rgPorta->setExclusive(true);
    cbLeitorSerial->setChecked(s.leitorSerial);
    cbLeitorTouch->setChecked(s.leitorTouch);
    cbHasp->setChecked(s.hasp);
    cbLcd->setChecked(s.lcd);
    // Typing stops at 16 characters; a longer text the file already holds is
    // shown and kept whole, as the original field did.
    edDisplay->setMaxLength(std::max<int>(kMaxDisplayLength, s.textoDisplay.size()));
    edDisplay->setText(s.textoDisplay);
    cbExportaPto->setChecked(s.exportaPto);
    cbTavrun->setChecked(s.tavrun);
    edCasasCracha->setText(s.casasCracha);
    // Set once here: later clicks on "Habilitar sons" leave the fields as they are.
    for (QWidget* w : {static_cast<QWidget*>(edRegistroOk), static_cast<QWidget*>(sbProcuraOk),
                       static_cast<QWidget*>(sbTestaOk), static_cast<QWidget*>(edRegistroErro),
                       static_cast<QWidget*>(sbProcuraErro), static_cast<QWidget*>(sbTestaErro)})
        w->setEnabled(s.som);

    const AejSettings a = readAejSettings(ini());
    // A value outside 0 to 3 shows "Não configurado" and is saved back as 0.
    cbTipoRep->setCurrentIndex(a.tipoRep >= 0 && a.tipoRep <= 3 ? a.tipoRep : 0);
    edNumeroRep->setText(a.numeroRep);
    // Only 2 selects CPF; any other stored value shows CNPJ and is saved back as 1.
    cbTipoDesenv->setCurrentIndex(a.tipoDesenv == 2 ? 1 : 0);
    edIdDesenv->setText(a.idDesenv);
    edNomeDesenv->setText(a.nomeDesenv);
    edEmailDesenv->setText(a.emailDesenv);
    edCertificado->setText(a.certificado);
    edChave->setText(a.chave);
    // Long texts in narrow fields: their start is what tells them apart.
    for (QLineEdit* e : {edNomeDesenv, edEmailDesenv, edCertificado, edChave})
        e->setCursorPosition(0);
}

// Every text is trimmed here, unlike typed(), so surrounding spaces never reach the AEJ check or
// the file.
AejSettings TfmConfig::typedAej() const {
    AejSettings a;
    // The combo index is stored as is, so "Não configurado" becomes 0.
    a.tipoRep = cbTipoRep->currentIndex();
    a.numeroRep = edNumeroRep->text().trimmed();
    a.tipoDesenv = cbTipoDesenv->currentIndex() + 1;
    a.idDesenv = edIdDesenv->text().trimmed();
    a.nomeDesenv = edNomeDesenv->text().trimmed();
    a.emailDesenv = edEmailDesenv->text().trimmed();
    a.certificado = edCertificado->text().trimmed();
    a.chave = edChave->text().trimmed();
    return a;
}

// Starts the file dialog in the folder of the current path when that folder exists, otherwise with
// no starting folder.
void TfmConfig::browseCertificate(QLineEdit* field, const QString& filter) {
    const QFileInfo current(
        QString::fromStdString(platform::toNative(field->text().toStdString()).string()));
    const QString file = ui::Prompter::current().openFile(
        this, QString(), current.absoluteDir().exists() ? current.absolutePath() : QString(),
        ui::dialogFilter(filter));
    // An empty result means the dialog was cancelled, and the field keeps its text.
    if (!file.isEmpty())
        field->setText(storedPath(file));
}

// Texts are taken as typed, untrimmed, and the folders come from the two choosers.
CollectorSettings TfmConfig::typed() const {
    CollectorSettings s;
    s.mensagem = edMensagem->text();
    s.minimiza = cbMinimiza->isChecked();
    s.screenSaver = cbScreenSaver->isChecked();
    s.charMask = cbChar->isChecked();
    s.digitais = cbDigitais->isChecked();
    s.esperaPonto = cbEsperaPonto->isChecked();
    s.mantemMinimizado = cbMantemMinimizado->isChecked();
    s.tempoPassagem = edTempo->text();
    s.som = cbSom->isChecked();
    s.registroOk = edRegistroOk->text();
    s.registroErro = edRegistroErro->text();
    s.fotos = fotos_->folder();
    s.digitaisPath = digitais_->folder();
    s.portaSerial = rgPorta->checkedId(); // -1 when neither port is chosen
    s.leitorSerial = cbLeitorSerial->isChecked();
    s.leitorTouch = cbLeitorTouch->isChecked();
    s.hasp = cbHasp->isChecked();
    s.lcd = cbLcd->isChecked();
    s.textoDisplay = edDisplay->text();
    s.exportaPto = cbExportaPto->isChecked();
    s.tavrun = cbTavrun->isChecked();
    s.casasCracha = edCasasCracha->text();
    return s;
}

// The dialog stays open after saving, and after an error as well, so the user can correct the
// values and click again.
void TfmConfig::BitBtn1Click() {
    try {
        // The AEJ's values are checked first, so that a refusal leaves the
        // file as it was.
        const AejSettings aej = typedAej();
        // Checked before either save, so invalid AEJ values stop the collector settings from being
        // written too.
        checkAejSettings(aej);
        saveCollectorSettings(ini(), typed(), dm_.session());
        saveAejSettings(ini(), aej);
    } catch (const ConfigError& e) {
        // Only ConfigError is turned into a prompt; any other exception leaves this handler.
        ui::Prompter::current().error(this, e.text());
    }
}

// Works like browseCertificate() but with a fixed WAV filter.
void TfmConfig::browse(QLineEdit* field) {
    const QFileInfo current(
        QString::fromStdString(platform::toNative(field->text().toStdString()).string()));
    const QString file = ui::Prompter::current().openFile(
        this, QString(), current.absoluteDir().exists() ? current.absolutePath() : QString(),
        ui::dialogFilter(QString::fromUtf8("Sons compatíveis (*.WAV)|*.WAV")));
    if (!file.isEmpty())
        field->setText(storedPath(file));
}

void TfmConfig::play(QLineEdit* field) {
    // The text is cut to the length limit before playing, so only its first 255 characters are
    // used.
    const QString path = field->text().left(kMaxSoundPathLength);
    // An empty field plays nothing and shows no message.
    if (path.isEmpty())
        return;
    try {
        // The stored path, in Windows form or native, is converted back to a native path before it
        // is played; the call does not wait for the sound to finish.
        platform::SoundPlayer::current().playAsync(platform::toNative(path.toStdString()).string());
    } catch (const platform::SoundError&) {
        ui::Prompter::current().error(
            this, QStringLiteral("Algum problema ao acessar dispositivo de som"));
    }
}

} // namespace keldo::devices
