#include "report_pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <memory>

namespace keldo::ui {
namespace {

// A face that carries every Portuguese accent; the font configuration falls
// back to another sans face where it is missing.
const char* const kFontFamily = "DejaVu Sans";

// Places bands on pages: the page header at the top, then the current
// group's header, then lines until the next one would reach the footer.
class PageFlow final : public ReportSink {
public:
    PageFlow(const Report& r, QPagedPaintDevice& device, QPainter& painter, QDateTime printed)
        : device_(device), canvas_(painter), header_(r.pageHeader()), footer_(r.pageFooter()) {
        QSizeF size = r.pageSize().size(QPageSize::Point);
        if (r.orientation() == QPageLayout::Landscape)
            size.transpose();
        const qreal m = r.margin();
        body_ = QRectF(m, m, size.width() - 2 * m, size.height() - 2 * m);
        state_.printed = printed;
    }

    void group(Band header, bool newPage) override {
        group_ = std::move(header);
        if (!open_ || (newPage && used_) || y_ + group_.height > bottom()) {
            openPage();
            return;
        }
        paint(group_);
        used_ = true;
    }

    void detail(Band line) override {
        if (!open_ || y_ + line.height > bottom())
            openPage();
        paint(line);
        used_ = true;
    }

    // Closes the last page; a report that emitted nothing still has one.
    int finish() {
        if (!open_)
            openPage();
        closePage();
        return state_.number;
    }

    void abandon() {
        if (open_)
            closePage();
    }

private:
    qreal bottom() const { return body_.bottom() - footer_.height; }

    void paint(const Band& b) {
        if (b.paint) {
            const QRectF r(body_.left(), y_, body_.width(), b.height);
            b.paint(canvas_, r, state_);
        }
        y_ += b.height;
    }

    void openPage() {
        if (open_) {
            closePage();
            device_.newPage();
        }
        open_ = true;
        used_ = false;
        ++state_.number;
        y_ = body_.top();
        paint(header_);
        paint(group_);
    }

    void closePage() {
        if (footer_.paint)
            footer_.paint(canvas_,
                          QRectF(body_.left(), body_.bottom() - footer_.height, body_.width(),
                                 footer_.height),
                          state_);
        open_ = false;
    }

    QPagedPaintDevice& device_;
    ReportCanvas canvas_;
    Band header_, footer_, group_;
    QRectF body_;
    PageState state_;
    qreal y_ = 0;
    bool open_ = false;
    bool used_ = false; // a group or line is on the open page
};

} // namespace

ReportCanvas::ReportCanvas(QPainter& p) : p_(p) {
    const int dpi = p.device() ? p.device()->logicalDpiY() : 72;
    deviceDpi_ = dpi > 0 ? dpi : 72;
}

const ReportCanvas::Face& ReportCanvas::face(qreal points, bool bold) {
    const qint64 key = qint64(points * 100) * 2 + (bold ? 1 : 0);
    if (Face* f = faces_.value(key))
        return *f;
    QFont font(QString::fromLatin1(kFontFamily));
    font.setStyleHint(QFont::SansSerif);
    // No ligatures: "fi" drawn as one glyph reads back from the PDF as
    // "ﬁ", and a search for the word in the file misses it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    // The painter is scaled to points, so the font is sized for a device of
    // 72 dots per inch whatever the device's own resolution.
    font.setPointSizeF(points * 72.0 / deviceDpi_);
    font.setBold(bold);
    auto f = std::make_unique<Face>(Face{font, QFontMetricsF(font, p_.device())});
    Face* raw = f.get();
    owned_.push_back(std::move(f));
    faces_.insert(key, raw);
    return *raw;
}

QString ReportCanvas::fitted(const QString& s, qreal width, Style style) {
    const QFontMetricsF& fm = face(style.points, style.bold).metrics;
    if (fm.horizontalAdvance(s) <= width)
        return s;
    // Cut by whole characters: a clip would leave the hidden part in the
    // PDF's text, where a reader finds it.
    int lo = 0, hi = int(s.size());
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(s.left(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return s.left(lo);
}

void ReportCanvas::text(const QRectF& box, const QString& s, Style style) {
    if (s.isEmpty())
        return;
    const QString shown = fitted(s, box.width(), style);
    if (shown.isEmpty())
        return;
    p_.setFont(face(style.points, style.bold).font);
    p_.drawText(box, int(style.align) | Qt::TextSingleLine, shown);
}

void ReportCanvas::line(QPointF from, QPointF to, Qt::PenStyle pen) {
    p_.setPen(QPen(Qt::black, 0.5, pen));
    p_.drawLine(from, to);
    p_.setPen(QPen(Qt::black));
}

void ReportCanvas::box(const QRectF& r) {
    p_.setPen(QPen(Qt::black, 0.5));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(r);
    p_.setPen(QPen(Qt::black));
}

int renderReport(const Report& report, QPagedPaintDevice& device, QDateTime printed) {
    if (!printed.isValid())
        printed = QDateTime::currentDateTime();
    device.setPageLayout(QPageLayout(report.pageSize(), report.orientation(), QMarginsF()));
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    const qreal sx = device.logicalDpiX() / 72.0, sy = device.logicalDpiY() / 72.0;
    painter.scale(sx, sy);
    painter.setPen(QPen(Qt::black));
    PageFlow flow(report, device, painter, printed);
    try {
        report.run(flow);
    } catch (...) {
        flow.abandon();
        painter.end();
        throw;
    }
    const int pages = flow.finish();
    painter.end();
    return pages;
}

int writeReportPdf(const Report& report, const QString& fileName, QDateTime printed) {
    // QSaveFile writes beside the target and renames it over the target
    // only on commit.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("Não foi possível criar o arquivo %1: %2")
                              .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(600);
        pdf.setTitle(report.title());
        pdf.setCreator(QStringLiteral("Cronalto"));
        try {
            pages = renderReport(report, pdf, printed);
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }
    if (!file.commit())
        throw ReportError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                              .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return pages;
}

} // namespace keldo::ui
