/*
 * Builds the "Colaboradores" window over the module's shared dsFuncs and tbFuncs. It holds a form,
 * a company lookup, the photo with its buttons, a help memo and a navigator. The photo is drawn
 * through dm.showEmployeePhoto, which the constructor points at showPhoto and the destructor
 * clears. While the search dialog is open, searching_ makes showPhoto only record the last file,
 * and PesquisaClick shows that file when the search closes. The close paths, "&Retorna" and
 * reject, both go through settlePending, and "Coletar Digital" and "Dados legais..." first post a
 * row being edited, when the operator agrees.
 */
#include "TfmFuncs.h"

#include "TfmFuncLegal.h"
#include "TfmListaUser.h"
#include "db/data_module.h"
#include "db/location.h"
#include "registry_windows.h"
#include "ui/bound_controls.h"
#include "ui/navigator.h"
#include "ui/prompter.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace keldo::registry {

namespace {

// The employee's photo field holds only a file name; dm.employeePhotoFile turns it into the file
// shown.
const QString kImagem = QStringLiteral("imagem");

using ui::button;

// Replaces the memo's text and merges centred alignment into every paragraph, keeping the other
// block formats.
void setHelp(QTextEdit* memo, const QStringList& lines) {
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor all(memo->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);
}

} // namespace

// The two empty lines at the start push the help text down inside the memo; each string is one
// centred line of the memo.
QStringList employeeHelpLines() {
    return {QString(),
            QString(),
            QStringLiteral("Cadastre todos os dados, para "),
            QString::fromUtf8("manter as informações do software "),
            QStringLiteral("sempre em dia."),
            QString(),
            QString::fromUtf8("Atenção com o campo código, "),
            QString::fromUtf8("porque este será o número a ser "),
            QString::fromUtf8("digitado, ou gravado no cartão, "),
            QStringLiteral("para que seja registrado o ponto do "),
            QStringLiteral("colaborador."),
            QString(),
            QString::fromUtf8("Usando a opção Coletar digital"),
            QStringLiteral("(requer equipamento), o programa"),
            QString::fromUtf8("reconhece o ponto através da "),
            QStringLiteral("digital do colaborador.")};
}

TfmFuncs::TfmFuncs(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmFuncs"));
    setWindowTitle(QStringLiteral("Colaboradores"));
    // dsFuncs belongs to the data module and is shared, while dsEmpresas is created here and
    // parented to the window.
    db::DataSource* dsFuncs = dm.dsFuncs;
    dsEmpresas = new db::DataSource(this);
    dsEmpresas->setObjectName(QStringLiteral("dsEmpresas"));
    dsEmpresas->setDataSet(dm.tbEmpresas);

    edMatricula = ui::bound<ui::DBEdit>(this, "edMatricula", dsFuncs, "matricula");
    auto* edNome = ui::bound<ui::DBEdit>(this, "edNome", dsFuncs, "nome");
    edNome->setMinimumWidth(edNome->fontMetrics().averageCharWidth() * 50);
    // The combo stores the company's codigo in the employee's empresa field and shows the
    // company's nome in its list.
    cbEmpresa = ui::bound<ui::DBLookupComboBox>(
        this, "cbEmpresa", dsFuncs, "empresa",
        QStringLiteral("Selecione a empresa que o colaborador trabalha"));
    cbEmpresa->setListSource(dsEmpresas);
    cbEmpresa->setKeyField(QStringLiteral("codigo"));
    cbEmpresa->setListField(QStringLiteral("nome"));
    auto* edCodigo = ui::bound<ui::DBEdit>(this, "edCodigo", dsFuncs, "codigo");
    auto* edEndereco = ui::bound<ui::DBEdit>(this, "edEndereco", dsFuncs, "endereco");
    auto* edCidade = ui::bound<ui::DBEdit>(this, "edCidade", dsFuncs, "cidade");
    auto* edUf = ui::bound<ui::DBEdit>(this, "edUf", dsFuncs, "uf");
    edUf->setUpperCase(true);
    // The UF field is as wide as three "W" characters plus 12 pixels.
    edUf->setMaximumWidth(edUf->fontMetrics().horizontalAdvance(QStringLiteral("WWW")) + 12);
    auto* edTelefone = ui::bound<ui::DBEdit>(this, "edTelefone", dsFuncs, "telefone");
    auto* edObs = ui::bound<ui::DBEdit>(this, "edObs", dsFuncs, "obs");

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Matrícula"), edMatricula);
    form->addRow(QStringLiteral("Nome"), edNome);
    form->addRow(QStringLiteral("Empresa"), cbEmpresa);
    form->addRow(QString::fromUtf8("Código"), edCodigo);
    form->addRow(QString::fromUtf8("Endereço"), edEndereco);
    auto* cityRow = new QHBoxLayout;
    cityRow->addWidget(edCidade, 1);
    cityRow->addWidget(new QLabel(QStringLiteral("UF"), this));
    cityRow->addWidget(edUf);
    form->addRow(QStringLiteral("Cidade"), cityRow);
    form->addRow(QStringLiteral("Telefone"), edTelefone);
    form->addRow(QString::fromUtf8("Observações"), edObs);

    // For check boxes, bound takes the caption before the object name.
    auto* cbAcesso =
        ui::bound<ui::DBCheckBox>(this, QStringLiteral("Acesso liberado"), "cbAcesso", dsFuncs,
                                  "acesso", QString::fromUtf8("Ativa a liberação do colaborador"));
    auto* cbDigital = ui::bound<ui::DBCheckBox>(
        this, QStringLiteral("Usar digital"), "cbUsadigital", dsFuncs, "Usadigital",
        QString::fromUtf8("Ativa a liberação do colaborador"));
    auto* flags = new QHBoxLayout;
    flags->addWidget(cbAcesso);
    flags->addWidget(cbDigital);
    flags->addStretch();
    form->addRow(QString(), flags);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setToolTip(QString::fromUtf8("Foto do funcionário"));
    // The label has a fixed photo size, and photos_.load scales each image to that same size.
    Image1->setFixedSize(kPhotoWidth, kPhotoHeight);
    Image1->setAlignment(Qt::AlignCenter);
    // A hidden photo leaves its place empty rather than moving the buttons.
    QSizePolicy keep = Image1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Image1->setSizePolicy(keep);
    btEscolher = button(this, "btEscolher", QStringLiteral("&Escolher"),
                        QString::fromUtf8("Seleciona a foto do funcionário"));
    btLimpar = button(this, "btLimpar", QStringLiteral("&Limpar"),
                      QString::fromUtf8("Limpra a foto do funcionário"));
    connect(btEscolher, &QPushButton::clicked, this, &TfmFuncs::EscolherClick);
    connect(btLimpar, &QPushButton::clicked, this, &TfmFuncs::LimparClick);
    btColetar = button(this, "btColetar", QStringLiteral("&Coletar Digital"),
                       QStringLiteral("Coleta a digital do colaborador"));
    connect(btColetar, &QPushButton::clicked, this, &TfmFuncs::ColetarClick);
    btDadosLegais = button(this, "btDadosLegais", QStringLiteral("Dados legais..."),
                           QString::fromUtf8("CPF, PIS, admissão e cargo do colaborador"));
    connect(btDadosLegais, &QPushButton::clicked, this, &TfmFuncs::DadosLegaisClick);
    auto* photo = new QVBoxLayout;
    photo->addWidget(Image1, 0, Qt::AlignHCenter);
    photo->addWidget(btEscolher);
    photo->addWidget(btLimpar);
    photo->addWidget(btColetar);
    photo->addWidget(btDadosLegais);
    photo->addStretch();

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setStyleSheet(QStringLiteral("QTextEdit { background-color: #ffffe1; }"));
    // The memo is as wide as that help line plus 32 pixels of margin.
    Memo1->setFixedWidth(Memo1->fontMetrics().horizontalAdvance(
                             QStringLiteral("para que seja registrado o ponto do ")) +
                         32);
    setHelp(Memo1, employeeHelpLines());

    auto* middle = new QHBoxLayout;
    middle->addLayout(form, 1);
    middle->addLayout(photo);
    middle->addWidget(Memo1);

    DBNavigator1 = new ui::DBNavigator(this);
    DBNavigator1->setVisibleButtons(
        {ui::NavButton::First, ui::NavButton::Prior, ui::NavButton::Next, ui::NavButton::Last,
         ui::NavButton::Insert, ui::NavButton::Delete, ui::NavButton::Post, ui::NavButton::Cancel});
    DBNavigator1->setDataSource(dsFuncs);
    // After Insert, focus goes to the matricula, the first field of a new employee.
    connect(DBNavigator1, &ui::DBNavigator::clicked, this, [this](ui::NavButton b) {
        if (b == ui::NavButton::Insert)
            edMatricula->setFocus();
    });

    btPesquisa = button(this, "btPesquisa", QStringLiteral("Pesquisa"));
    connect(btPesquisa, &QPushButton::clicked, this, &TfmFuncs::PesquisaClick);
    rbMatricula = new QRadioButton(QString::fromUtf8("Matrícula"), this);
    rbMatricula->setObjectName(QStringLiteral("rbMatricula"));
    rbNome = new QRadioButton(QStringLiteral("Nome"), this);
    rbNome->setObjectName(QStringLiteral("rbNome"));
    // toggled fires for the button switched off and for the one switched on, so only the one
    // switched on reorders, and each choice sets the index once.
    connect(rbMatricula, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            orderBy(QStringLiteral("matricula"));
    });
    connect(rbNome, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            orderBy(QStringLiteral("nome"));
    });
    btRetorna = button(this, "btRetorna", QStringLiteral("&Retorna"));
    connect(btRetorna, &QPushButton::clicked, this, &TfmFuncs::RetornaClick);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1);
    bottom->addSpacing(12);
    bottom->addWidget(btPesquisa);
    bottom->addWidget(rbMatricula);
    bottom->addWidget(rbNome);
    bottom->addStretch();
    bottom->addWidget(btRetorna);

    auto* all = new QVBoxLayout(this);
    all->addLayout(middle);
    all->addLayout(bottom);
    finishLayout(ui::Placement::ScreenCentre);

    // The callback is set before rbNome is checked, so from then on any photo the module asks for
    // reaches Image1.
    dm.session().photoDisplay = true;
    dm.showEmployeePhoto = [this](const QString& file) { showPhoto(file); };
    rbNome->setChecked(true);
    btColetar->setEnabled(dm.session().fingerprintsInUse);
    // With tbFuncs inactive, or an empty photo field, showPhoto gets an empty name and hides the
    // photo.
    const QString imagem =
        dm.tbFuncs->isActive() ? dm.tbFuncs->fieldByName(kImagem).asString() : QString();
    showPhoto(imagem.isEmpty() ? QString() : dm.employeePhotoFile(imagem));
}

// After this the module holds no pointer to the window, so its photo requests call nothing.
TfmFuncs::~TfmFuncs() {
    // The module must not call into a window that is gone.
    dm_.showEmployeePhoto = nullptr;
}

// While searching_ is set, only the last file asked for is kept, and PesquisaClick shows it when
// the search closes.
void TfmFuncs::showPhoto(const QString& file) {
    // While the search covers the window, each keystroke passes other rows:
    // only the row it ends on is shown, when it closes.
    if (searching_) {
        pendingFile_ = file;
        return;
    }
    // The label is made visible before the cache check, so a repeated request for the shown file
    // still shows it.
    Image1->setVisible(true);
    // Every keystroke in a field of the row asks again for the same photo.
    if (!file.isEmpty() && file == shownFile_)
        return;
    // A missing file, or one that doesn't load, gives a null image. The photo is then hidden, but
    // because its size policy keeps its place, the buttons below don't move. An empty name never
    // matches the cache and always ends here.
    const QImage img = QFileInfo::exists(file) ? photos_.load(file, Image1->size()) : QImage();
    if (img.isNull()) {
        shownFile_.clear();
        Image1->clear();
        Image1->setVisible(false);
        return;
    }
    shownFile_ = file;
    Image1->setPixmap(QPixmap::fromImage(img));
}

// Sets tbFuncs' index fields; an error is shown in a message and the order stays as it was.
void TfmFuncs::orderBy(const QString& fields) {
    ui::tellingErrors(this, [&] { dm_.tbFuncs->setIndexFieldNames(fields); });
}

// Cancelling the file dialog gives an empty name and changes nothing. Only the chosen file's name
// is stored, not its folder.
void TfmFuncs::EscolherClick() {
    const QString chosen =
        ui::Prompter::current().openFile(this, QString(), db::nativePath(dm_.session().photoFolder),
                                         ui::dialogFilter(QString::fromLatin1(kPhotoFilter)));
    if (chosen.isEmpty())
        return;
    db::Table& funcs = *dm_.tbFuncs;
    // A row the operator is editing or inserting stays his to store or
    // cancel; one put in edit here is stored here.
    const bool wasEditing = funcs.isEditing();
    ui::tellingErrors(this, [&] {
        if (!wasEditing)
            funcs.edit();
        funcs.fieldByName(kImagem).setValue(QFileInfo(chosen).fileName());
        shownFile_.clear(); // a new file of the same name is shown anew
        if (!wasEditing)
            funcs.post();
    });
}

// Unlike EscolherClick, this always calls edit and post, so the cleared photo field is stored at
// once.
void TfmFuncs::LimparClick() {
    db::Table& funcs = *dm_.tbFuncs;
    ui::tellingErrors(this, [&] {
        funcs.edit();
        funcs.fieldByName(kImagem).clear();
        funcs.post();
    });
}

// The inner block destroys the search dialog before the photo is shown. pendingFile_ starts as the
// shown file, so a search that moves nowhere shows the same photo again. Afterwards the order is
// switched to matricula.
void TfmFuncs::PesquisaClick() {
    {
        TfmListaUser search(dm_, this);
        pendingFile_ = shownFile_;
        searching_ = true;
        search.exec();
        searching_ = false;
    }
    showPhoto(pendingFile_);
    rbMatricula->setChecked(true);
}

// With no employees, only a message is shown. A row being edited must be stored first: "No" or a
// failed post stops there, and the fingerprint window isn't opened.
void TfmFuncs::ColetarClick() {
    db::Table& funcs = *dm_.tbFuncs;
    if (funcs.recordCount() == 0) {
        ui::Prompter::current().information(
            this,
            QString::fromUtf8("Cadastre pelo menos um colaborador para realizar essa opção!"));
        return;
    }
    if (funcs.isEditing()) {
        if (ui::Prompter::current().confirm(this, QString::fromUtf8("Deseja salvar as alterações?"),
                                            ui::Buttons::YesNo) != ui::Answer::Yes)
            return;
        if (!ui::tellingErrors(this, [&] { funcs.post(); }))
            return;
    }
    // The fingerprint window is the devices folder's; it is reached by name,
    // as the menu reaches its windows (registry does not link devices).
    ui::openWindow(QString::fromLatin1(ui::kTfmDigital), this, dm_);
}

// The guard is the same as in ColetarClick. The matricula and name are read after any post.
void TfmFuncs::DadosLegaisClick() {
    db::Table& funcs = *dm_.tbFuncs;
    if (funcs.recordCount() == 0) {
        ui::Prompter::current().information(
            this,
            QString::fromUtf8("Cadastre pelo menos um colaborador para realizar essa opção!"));
        return;
    }
    // The legal data belong to a stored matricula.
    if (funcs.isEditing()) {
        if (ui::Prompter::current().confirm(this, QString::fromUtf8("Deseja salvar as alterações?"),
                                            ui::Buttons::YesNo) != ui::Answer::Yes)
            return;
        if (!ui::tellingErrors(this, [&] { funcs.post(); }))
            return;
    }
    // The dialog is built inside tellingErrors because its constructor reads the employee's row
    // and can throw db::DbError.
    ui::tellingErrors(this, [&] {
        TfmFuncLegal dialog(dm_.database(),
                            funcs.fieldByName(QStringLiteral("matricula")).asString(),
                            funcs.fieldByName(QStringLiteral("nome")).asString(), this);
        dialog.exec();
    });
}

// Without a row in edit or insert, this returns true and asks nothing.
bool TfmFuncs::settlePending() {
    if (!dm_.tbFuncs->isEditing())
        return true;
    // Eight empty lines, then the reminder as the ninth, so it sits lower in the memo. The
    // reminder stays even if the operator then cancels the close.
    QStringList lines(8, QString());
    lines << QString::fromUtf8("Você esqueceu de salvar.");
    setHelp(Memo1, lines);
    return saveOrDropPending(this, *dm_.tbFuncs);
}

void TfmFuncs::RetornaClick() {
    if (settlePending())
        accept();
}

// Escape and the title bar's close settle a pending row exactly as "&Retorna" does.
void TfmFuncs::reject() {
    if (settlePending())
        FixedDialog::reject();
}

} // namespace keldo::registry
