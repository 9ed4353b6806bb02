/*
 * Lets the operator give the start position and size of the name, matrícula and code columns of a
 * fixed-width employee text file, pick a file, import it with importEmployees and see the imported
 * count in a read-only memo. The six column fields are filled from the session ini file when there
 * is one, and on any close done calls FormClose, which writes them back. fields() pairs each edit
 * with a member pointer of ImportColumnTexts, so loading, typedTexts and saving all walk the same
 * table. Button1Click parses the texts before asking for a file, so bad columns are reported
 * before any file dialog opens.
 */
#include "TfmImportaf.h"

#include "db/data_module.h"
#include "employee_exchange.h"
#include "platform/ini_file.h"
#include "ui/prompter.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keldo::exchange {

namespace {

// The width is capped at the advance of eight zeros in the field's own font, so the box fits a
// short number instead of filling its grid column.
QLineEdit* numberField(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    return e;
}

} // namespace

TfmImportaf::TfmImportaf(db::TDDados& dm, QWidget* parent) : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmImportaf"));
    setWindowTitle(QStringLiteral("Importação de colaboradores"));

    auto* coords = new QGroupBox(QStringLiteral("Cordenadas de cadastro"), this);
    coords->setObjectName(QStringLiteral("GroupBox1"));
    edPosNome = numberField(coords, "edPosNome");
    edTamNom = numberField(coords, "edTamNom");
    edPosMat = numberField(coords, "edPosMat");
    edTamMat = numberField(coords, "edTamMat");
    edPosCod = numberField(coords, "edPosCod");
    edTamCod = numberField(coords, "edTamCod");
    auto* grid = new QGridLayout(coords);
    grid->addWidget(new QLabel(QStringLiteral("Posição"), coords), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tamanho"), coords), 0, 2);
    // One entry per imported column: its caption goes in grid column 0, its position edit in
    // column 1 and its size edit in column 2. Each label is made the buddy of its position edit.
    const struct {
        const char* caption;
        QLineEdit* pos;
        QLineEdit* size;
    } rows[] = {{"Nome", edPosNome, edTamNom},
                {"Matricula", edPosMat, edTamMat},
                {"Código", edPosCod, edTamCod}};
    // Starts at 1 because grid row 0 holds the "Posição" and "Tamanho" headers. After the three
    // rows r is 4, the first empty row, and that row gets the stretch.
    int r = 1;
    for (const auto& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.caption), coords);
        label->setBuddy(row.pos);
        grid->addWidget(label, r, 0);
        grid->addWidget(row.pos, r, 1);
        grid->addWidget(row.size, r, 2);
        ++r;
    }
    // The rows stay together at the top when the memo beside makes the group tall.
    grid->setRowStretch(r, 1);

    auto* info = new QGroupBox(QStringLiteral("Informativo"), this);
    info->setObjectName(QStringLiteral("GroupBox2"));
    Memo1 = new QPlainTextEdit(info);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(Memo1);

    Button1 = new QPushButton(QStringLiteral("&Importar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TfmImportaf::Button1Click);
    Button2 = ui::button(this, "Button2", QStringLiteral("&Retornar"));
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* all = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(coords);
    // Stretch factor 1 gives spare width to the memo group, while the coordinates group keeps its
    // natural width.
    top->addWidget(info, 1);
    all->addLayout(top);
    all->addLayout(buttons);

    // With no session ini the fields start empty, and FormClose saves nothing. t.*text reads the
    // ImportColumnTexts member that fields() pairs with each edit.
    if (const platform::IniFile* ini = dm_.session().ini.get()) {
        const ImportColumnTexts t = readImportSettings(*ini);
        for (const auto& [edit, text] : fields())
            edit->setText(t.*text);
    }
    finishLayout(ui::Placement::Designed);
}

TfmImportaf::~TfmImportaf() = default;

// Every way out of a dialog (either button, the close box, Escape) ends here.
void TfmImportaf::done(int result) {
    // The settings are written before the base class finishes closing, and a failed write only
    // shows a message, so the close still goes ahead.
    FormClose();
    FixedDialog::done(result);
}

// Copies the raw text of the six edits without checking it. Validation happens later in
// parseImportColumns.
ImportColumnTexts TfmImportaf::typedTexts() const {
    ImportColumnTexts t;
    for (const auto& [edit, text] : fields())
        t.*text = edit->text();
    return t;
}

// The only edit-to-member mapping: adding a column means adding an edit and a pair here, and
// changing the array size to match.
std::array<std::pair<QLineEdit*, QString ImportColumnTexts::*>, 6> TfmImportaf::fields() const {
    return {{{edPosNome, &ImportColumnTexts::posNome},
             {edTamNom, &ImportColumnTexts::tamNom},
             {edPosMat, &ImportColumnTexts::posMat},
             {edTamMat, &ImportColumnTexts::tamMat},
             {edPosCod, &ImportColumnTexts::posCod},
             {edTamCod, &ImportColumnTexts::tamCod}}};
}

// Saves exactly what is typed, including values parseImportColumns would reject, because nothing
// is parsed on the way out.
void TfmImportaf::FormClose() {
    platform::IniFile* ini = dm_.session().ini.get();
    if (!ini)
        return;
    try {
        writeImportSettings(*ini, typedTexts());
    } catch (const std::exception& e) {
        // The window closes all the same; the operator learns the settings
        // were not kept.
        ui::Prompter::current().error(this, QString::fromUtf8(e.what()));
    }
}

void TfmImportaf::Button1Click() {
    ImportColumns columns;
    // Parsing the columns and switching tbFuncs to the Matricula index share this try, so an
    // ExchangeError from either one stops the import before the file dialog appears.
    try {
        columns = parseImportColumns(typedTexts());
        dm_.tbFuncs->setIndexFieldNames(QStringLiteral("Matricula"));
    } catch (const ExchangeError& e) {
        ui::Prompter::current().error(this, e.text());
        return;
    }
    const QString file = ui::Prompter::current().openFile(
        this, QStringLiteral("Selecione o arquivo de colaborador"), QString(),
        ui::dialogFilter(
            QStringLiteral("Arquivos Texto (*.txt)|*.TXT|Todos os arquivos (*.*)|*.*")));
    // count stays 0 when the file dialog is cancelled, so a cancelled pick still clears the memo
    // and shows "Colaboradores cadastrados: 0".
    int count = 0;
    if (!file.isEmpty()) {
        QString failure;
        // A Refusal returns without a message, because the data module has already shown one.
        // Other errors are kept and shown after the try, once the busy guard scoped inside it is
        // gone.
        bool refused = false;
        try {
            ui::BusyCursor busy;
            count = importEmployees(dm_, columns, file);
        } catch (const db::Refusal&) {
            refused = true; // the data module has told the operator
        } catch (const db::DbError& e) {
            failure = e.text();
        } catch (const ExchangeError& e) {
            failure = e.text();
        }
        if (refused)
            return;
        if (!failure.isEmpty()) {
            ui::Prompter::current().error(this, failure);
            return;
        }
    }
    // The memo is cleared first, so it shows only the latest import's count.
    Memo1->clear();
    Memo1->appendPlainText(QStringLiteral("Colaboradores cadastrados: %1").arg(count));
}

} // namespace keldo::exchange
