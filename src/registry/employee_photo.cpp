#include "employee_photo.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

namespace keldo::registry {

QImage decodePhoto(const QString& file, const QSize& box) {
    if (file.isEmpty() || !box.isValid() || box.isEmpty())
        return {};
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        // The scaled size applies before the camera's rotation: a picture
        // turned a quarter fits the box turned a quarter.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize target = turned ? box.transposed() : box;
        reader.setScaledSize(size.scaled(target, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        return reader.read();
    }
    // Formats that do not say their size before decoding.
    const QImage whole = reader.read();
    if (whole.isNull())
        return {};
    return whole.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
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
