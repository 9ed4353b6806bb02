/*
 * Every report preview goes through one replaceable Previewer. By default a function-local
 * DialogPreviewer shows a modal QPrintPreviewDialog, and its paintRequested handler renders the
 * report onto the printer it is given. A PdfPreviewer registers itself in g_current while it
 * lives, so previewReport writes the pages to its file instead. g_current is plain file state. The
 * destructor clears it only while it still points at that object, so a previewer registered later
 * keeps its registration.
 */
#include "report_preview.h"

#include "prompter.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

namespace keldo::ui {
namespace {

class DialogPreviewer final : public Previewer {
public:
    void preview(QWidget* parent, const Report& report) override {
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setPageSize(report.pageSize());
        printer.setPageOrientation(report.orientation());
        printer.setDocName(report.title());
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setWindowTitle(report.title());
        QString failure;
        // The dialog may paint several times (page setup, zoom), and each failing paint overwrites
        // failure, so only the last error text is told after exec returns.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
            p->setFullPage(true);
            try {
                renderReport(report, *p);
            } catch (const std::exception& e) {
                // Painting runs inside Qt's slot; the error
                // is told once the dialog is up.
                failure = QString::fromStdString(e.what());
            }
        });
        dialog.resize(900, 700);
        dialog.exec();
        if (!failure.isEmpty())
            Prompter::current().error(parent, failure);
    }
};

Previewer* g_current = nullptr;

} // namespace

Previewer::~Previewer() = default;

Previewer& Previewer::current() {
    static DialogPreviewer dialog;
    return g_current ? *g_current : dialog;
}

void Previewer::setCurrent(Previewer* p) {
    g_current = p;
}

void previewReport(QWidget* parent, const Report& report) {
    Previewer::current().preview(parent, report);
}

PdfPreviewer::PdfPreviewer(QString file) : fileName(std::move(file)) {
    setCurrent(this);
}

PdfPreviewer::~PdfPreviewer() {
    if (g_current == this)
        setCurrent(nullptr);
}

// Each call overwrites fileName, adds one to previews and stores the page count that
// writeReportPdf returns.
void PdfPreviewer::preview(QWidget*, const Report& report) {
    ++previews;
    pages = writeReportPdf(report, fileName, printed);
}

} // namespace keldo::ui
