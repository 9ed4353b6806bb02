// Employee photos: the file named by funciona.imagem in the photo folder,
// decoded at the size of the box that shows it.
//
// A 12-megapixel camera JPEG is common in a photo folder; decoding it whole
// and shrinking it afterwards takes far longer than the operator will wait
// while scrolling. QImageReader with a scaled size lets Qt's JPEG reader
// scale inside the decoder, so only the box's worth of pixels is produced.
//
//   PhotoLoader photos;
//   QImage img = photos.load(dm.employeePhotoFile(imagem), QSize(120, 150));
//   if (img.isNull()) box->hide(); else box->setPixmap(QPixmap::fromImage(img));
//
// Plain Qt Gui: no widgets, so the benchmark and the tests call it directly.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace keldo::registry {

// The picture of `file` scaled to fit `box` with its aspect ratio kept (the
// camera's orientation applied); a null image when the file is missing or
// cannot be decoded.
QImage decodePhoto(const QString& file, const QSize& box);

// decodePhoto with memory of the last photos: every data change of the
// employee table asks for the current row's photo again (each keystroke in a
// field is one), and the same file at the same size is never decoded twice
// while it is unchanged on disk. Files that failed are remembered as well.
class PhotoLoader {
public:
    explicit PhotoLoader(int capacity = 16) : capacity_(capacity) {}
    QImage load(const QString& file, const QSize& box);
    // How many files were decoded (or tried) so far.
    int decodes() const { return decodes_; }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        QString file;
        QSize box;
        QDateTime modified;
        qint64 size = -1;
        QImage image;
    };
    QList<Entry> entries_; // most recent first
    int capacity_;
    int decodes_ = 0;
};

} // namespace keldo::registry
