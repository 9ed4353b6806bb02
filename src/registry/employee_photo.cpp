#include "employee_photo.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

namespace keldo::registry {

namespace {
// libjpeg decodes at 1/8 of the size at most.
constexpr int kMaxJpegReduction = 8;
// Below 50, Qt's JPEG reader uses libjpeg's fast integer transform.
constexpr int kFastJpegQuality = 49;
} // namespace

QImage decodePhoto(const QString& file, const QSize& box) {
    if (file.isEmpty() || !box.isValid() || box.isEmpty())
        return {};
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        // Formats that do not say their size before decoding.
        const QImage whole = reader.read();
        if (whole.isNull())
            return {};
        return whole.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // The scaled size applies before the camera's rotation: a picture turned
    // a quarter fits the box turned a quarter.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize fit =
        size.scaled(turned ? box.transposed() : box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (reader.format() != "jpeg") {
        reader.setScaledSize(fit);
        return reader.read();
    }
    // The JPEG decoder itself reduces by 1/2, 1/4 or 1/8: the largest
    // reduction still at least the box's size, decoded with the fast
    // transform (its loss does not survive the reduction), then smoothed
    // down to the box.
    int denom = kMaxJpegReduction;
    const auto reduced = [&](int d) {
        return QSize((size.width() + d - 1) / d, (size.height() + d - 1) / d);
    };
    while (denom > 1 &&
           (reduced(denom).width() < fit.width() || reduced(denom).height() < fit.height()))
        denom /= 2;
    reader.setQuality(kFastJpegQuality);
    reader.setScaledSize(reduced(denom));
    const QImage img = reader.read();
    if (img.isNull())
        return {};
    const QSize shown = turned ? fit.transposed() : fit;
    return img.size() == shown ? img
                               : img.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage PhotoLoader::load(const QString& file, const QSize& box) {
    if (file.isEmpty())
        return {};
    const QFileInfo info(file);
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    for (int i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.file == file && e.box == box && e.modified == modified && e.size == size) {
            if (i > 0)
                entries_.move(i, 0);
            return entries_.front().image;
        }
    }
    ++decodes_;
    Entry e{file, box, modified, size, info.exists() ? decodePhoto(file, box) : QImage()};
    entries_.prepend(e);
    while (entries_.size() > capacity_)
        entries_.removeLast();
    return e.image;
}

} // namespace keldo::registry
