// A drive selector over a folder list, the way the product let the operator
// pick a folder: the drives are the drive folders of the installation root
// (C: always, then every other letter that has a folder), shown in upper case,
// and "/" for the rest of the file system. The list shows the path from the
// drive's root down to the current folder, then the current folder's
// subfolders; activating an entry (double click, Enter) moves there.
#pragma once

#include <QWidget>
#include <filesystem>

class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace keldo::devices {

class FolderChooser : public QWidget {
    Q_OBJECT
public:
    // The two controls are named driveName and listName, so tests find them.
    FolderChooser(const QString& driveName, const QString& listName, QWidget* parent = nullptr);

    // Positions on a stored folder (either form); a folder that is gone
    // leaves the list on its nearest existing parent.
    void setFolder(const QString& stored);
    // The current folder in the form it is stored in ("C:\A\B" under a drive,
    // native otherwise), without a trailing separator.
    QString folder() const;
    const std::filesystem::path& nativeFolder() const { return current_; }

    QComboBox* driveSelector() const { return drives_; }
    QListWidget* folderList() const { return list_; }

    void setHints(const QString& driveHint, const QString& listHint);

private:
    void fillDrives();
    void moveTo(const std::filesystem::path& folder);
    void driveChosen(int index);
    void entryActivated(QListWidgetItem* item);

    QComboBox* drives_;
    QListWidget* list_;
    std::filesystem::path current_;
    bool moving_ = false;
};

} // namespace keldo::devices
