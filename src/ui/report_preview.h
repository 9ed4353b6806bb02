// The print preview of a report, from which the operator prints. Every
// window previews through previewReport, so a test can take the pages as a
// PDF instead of a dialog that waits for a person:
//
//   ui::previewReport(this, report);          // modal QPrintPreviewDialog
//
//   ui::PdfPreviewer p(dir.filePath("r.pdf")); // in a test: installs itself
//   ... click "&Relatório" ...; p.previews == 1, the PDF holds the pages
#pragma once

#include "report_pages.h"

#include <QString>

class QWidget;

namespace keldo::ui {

class Previewer {
public:
    virtual ~Previewer();
    virtual void preview(QWidget* parent, const Report& report) = 0;

    // The print preview dialog unless a test set another.
    static Previewer& current();
    // nullptr restores the dialog. The caller keeps ownership of p.
    static void setCurrent(Previewer* p);
};

// Shows the report in a modal print preview (caption: the report's title)
// and returns when it closes. A report that fails while painting is told
// through the Prompter.
void previewReport(QWidget* parent, const Report& report);

// The test previewer: writes each preview to `fileName` (the last one
// wins), counts them and keeps the last failure's text.
class PdfPreviewer final : public Previewer {
public:
    explicit PdfPreviewer(QString fileName);
    ~PdfPreviewer() override;
    void preview(QWidget* parent, const Report& report) override;

    QString fileName;
    QDateTime printed; // the time the pages show; invalid: now
    int previews = 0;
    int pages = 0;
};

} // namespace keldo::ui
