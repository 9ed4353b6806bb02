// Report pages: a report hands its bands (page header, group header, detail
// lines, page footer) to a page flow that places them on pages of the size
// the report asks for and paints them with QPainter, onto a printer (the
// print preview) or into a PDF file. The same run paints both, so the
// preview shows the very pages the PDF holds.
//
//   class MyReport : public ui::Report { ... run(sink) emits bands ... };
//   int pages = ui::writeReportPdf(report, "/tmp/cartao.pdf");
//
// Coordinates are points (1/72 inch) from the top left corner of the band.
// Text that does not fit its box is cut, never drawn over its neighbour.
// A report is run once per painting (the preview paints again when the
// operator changes its view), so it reads its data inside run() and keeps
// no page in memory: pages are painted as they fill.
//
// Plain Qt Gui: no widgets; keldoctl prints through it.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace keldo::ui {

// What a band may show of the page it lands on.
struct PageState {
    int number = 0;    // from 1
    QDateTime printed; // when the report was started
};

// Paints text, lines and boxes in points on a painter whose device may have
// any resolution.
class ReportCanvas {
public:
    explicit ReportCanvas(QPainter& p);
    ReportCanvas(const ReportCanvas&) = delete;
    ReportCanvas& operator=(const ReportCanvas&) = delete;

    struct Style {
        qreal points = 9;
        bool bold = false;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    };
    // Draws one line of text in `box`, cut at the last character that fits.
    void text(const QRectF& box, const QString& s, Style style);
    void text(const QRectF& box, const QString& s) { text(box, s, Style{}); }
    void line(QPointF from, QPointF to, Qt::PenStyle pen = Qt::SolidLine);
    void box(const QRectF& r);
    // The part of `s` that fits `width` points in `style` (what text() draws).
    QString fitted(const QString& s, qreal width, Style style);

    QPainter& painter() { return p_; }

private:
    struct Face {
        QFont font;
        QFontMetricsF metrics;
    };
    const Face& face(qreal points, bool bold);

    QPainter& p_;
    qreal deviceDpi_;
    QHash<qint64, Face*> faces_;
    std::vector<std::unique_ptr<Face>> owned_;
};

// A horizontal slice of a page, its height in points; `paint` gets the
// slice's rectangle on the page.
struct Band {
    qreal height = 0;
    std::function<void(ReportCanvas&, const QRectF&, const PageState&)> paint;
};

// Where a report's run places its bands.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // Starts a group (an employee): its header is painted where the group
    // starts and again at the top of every page the group goes on to. With
    // `newPage`, the group starts on a page of its own.
    virtual void group(Band header, bool newPage) = 0;
    virtual void detail(Band line) = 0;
};

class Report {
public:
    virtual ~Report() = default;
    virtual QPageSize pageSize() const = 0;
    // Landscape turns the page size: its height becomes the width.
    virtual QPageLayout::Orientation orientation() const { return QPageLayout::Portrait; }
    // The document title (PDF metadata, preview caption).
    virtual QString title() const = 0;
    // Page margins in points, every side.
    virtual qreal margin() const { return 28; }
    // Painted at the top of every page, above any group header.
    virtual Band pageHeader() const { return {}; }
    // Painted at the bottom of every page.
    virtual Band pageFooter() const { return {}; }
    // Emits the report's groups and lines in order. May throw; the page
    // painted so far is then closed and the error goes to the caller.
    virtual void run(ReportSink& sink) const = 0;
};

// Why a report could not be written, in Portuguese.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Paints every page of `report` on `device`, which is set to the report's
// page size and must not hold a page yet. A report without a single band
// still gets one page, with its page header and footer. `printed` is the
// time the pages show (invalid: now). Returns the pages painted.
int renderReport(const Report& report, QPagedPaintDevice& device, QDateTime printed = {});

// Writes the report to a PDF file, replacing an existing one. The pages go
// to a file beside the target first, so a failure (unwritable folder, a
// report that throws) leaves no partial file and an existing one as it was.
// Throws ReportError for the file, or what the report's run throws.
int writeReportPdf(const Report& report, const QString& fileName, QDateTime printed = {});

} // namespace keldo::ui
