/*
 * A drive combo box above a folder list, in which a folder is moved to by picking a drive or
 * activating a list entry. Every move goes through moveTo, which rebuilds the list as the chain
 * from the drive root down to the current folder, followed by its subfolders. Each entry carries
 * its native path in kPathRole. setFolder and folder() convert through existingFolder and
 * storedFolder, so the widget works on native paths while its callers see the stored form.
 */
#include "folder_chooser.h"

#include "collector_config.h"
#include "platform/paths.h"

#include <QComboBox>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>
#include <vector>

namespace keldo::devices {

namespace fs = std::filesystem;

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr char kNativeRoot[] = "/";

// The drive folder that holds a native folder, or empty when none does.
fs::path driveOf(const fs::path& folder, char* letter) {
    const std::optional<std::string> win = platform::toWindows(folder);
    if (!win || win->size() < 2)
        return {};
    *letter = static_cast<char>(std::toupper(static_cast<unsigned char>((*win)[0])));
    return platform::driveFolder(*letter);
}

QString name(const fs::path& p) {
    return QString::fromStdString(p.filename().string());
}

} // namespace

FolderChooser::FolderChooser(const QString& driveName, const QString& listName, QWidget* parent)
    : QWidget(parent) {
    drives_ = new QComboBox(this);
    drives_->setObjectName(driveName);
    list_ = new QListWidget(this);
    list_->setObjectName(listName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(drives_);
    layout->addWidget(list_, 1);
    fillDrives();
    connect(drives_, &QComboBox::currentIndexChanged, this, &FolderChooser::driveChosen);
    connect(list_, &QListWidget::itemActivated, this, &FolderChooser::entryActivated);
}

void FolderChooser::setHints(const QString& driveHint, const QString& listHint) {
    drives_->setToolTip(driveHint);
    list_->setToolTip(listHint);
}

void FolderChooser::fillDrives() {
    // Drive c is always listed. Every one-letter subfolder of the root is added as another drive,
    // duplicates are dropped by their lower-case letter, and the native root "/" comes last.
    std::vector<char> letters{'c'};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(platform::keldoRoot(), ec)) {
        const std::string n = entry.path().filename().string();
        if (n.size() == 1 && std::isalpha(static_cast<unsigned char>(n[0])) &&
            entry.is_directory(ec)) {
            const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(n[0])));
            if (std::find(letters.begin(), letters.end(), l) == letters.end())
                letters.push_back(l);
        }
    }
    std::sort(letters.begin(), letters.end());
    for (char l : letters)
        drives_->addItem(QStringLiteral("%1:").arg(QChar::fromLatin1(l).toUpper()),
                         QString::fromStdString(platform::driveFolder(l).string()));
    drives_->addItem(QString::fromLatin1(kNativeRoot), QString::fromLatin1(kNativeRoot));
}

void FolderChooser::setFolder(const QString& stored) {
    moveTo(existingFolder(stored));
}

QString FolderChooser::folder() const {
    return storedFolder(current_);
}

void FolderChooser::driveChosen(int index) {
    // moving_ is set while moveTo changes the combo itself, so this handler does not move a second
    // time.
    if (moving_ || index < 0)
        return;
    moveTo(fs::path(drives_->itemData(index).toString().toStdString()));
}

void FolderChooser::entryActivated(QListWidgetItem* item) {
    if (item)
        moveTo(fs::path(item->data(kPathRole).toString().toStdString()));
}

void FolderChooser::moveTo(const fs::path& folder) {
    current_ = folder.lexically_normal();
    // Drops the empty last element that a trailing separator leaves after normalizing, so "/a/b/"
    // becomes "/a/b".
    if (current_.has_filename() == false && current_ != current_.root_path())
        current_ = current_.parent_path();

    char letter = 0;
    const fs::path drive = driveOf(current_, &letter);
    moving_ = true;
    // A letter that has no entry in the combo gives -1, which clears the combo's selection.
    const int index = drive.empty()
                          ? drives_->findText(QString::fromLatin1(kNativeRoot))
                          : drives_->findText(QStringLiteral("%1:").arg(QChar::fromLatin1(letter)));
    drives_->setCurrentIndex(index);
    moving_ = false;

    // From the drive's root down to the current folder, then its subfolders.
    std::vector<fs::path> chain;
    const fs::path top = drive.empty() ? fs::path(kNativeRoot) : drive;
    // The walk stops at the drive folder or at the filesystem root. For drive/A/B it collects B, A
    // and the drive, and reversing them gives the order top-down.
    for (fs::path p = current_; !p.empty(); p = p.parent_path()) {
        chain.push_back(p);
        if (p == top || p == p.parent_path())
            break;
    }
    std::reverse(chain.begin(), chain.end());

    list_->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int depth = 0;
    for (const fs::path& p : chain) {
        const QString text =
            p == top ? (drive.empty() ? QString::fromLatin1(kNativeRoot)
                                      : QStringLiteral("%1:\\").arg(QChar::fromLatin1(letter)))
                     : name(p);
        // Each chain level is indented two more spaces: the drive shows as "C:\" at 0, A at 2 and
        // B at 4.
        auto* item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + text, list_);
        item->setData(kPathRole, QString::fromStdString(p.string()));
        ++depth;
    }
    // The current folder, the last entry of the chain, is selected.
    list_->setCurrentRow(list_->count() - 1);
    std::vector<fs::path> subfolders;
    std::error_code ec;
    // An unreadable folder sets ec, so the loop runs no times and no subfolders are listed.
    for (const auto& entry : fs::directory_iterator(current_, ec))
        if (entry.is_directory(ec))
            subfolders.push_back(entry.path());
    std::sort(subfolders.begin(), subfolders.end(), [](const fs::path& a, const fs::path& b) {
        return name(a).compare(name(b), Qt::CaseInsensitive) < 0;
    });
    for (const fs::path& p : subfolders) {
        auto* item =
            new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + name(p), list_);
        item->setData(kPathRole, QString::fromStdString(p.string()));
    }
}

} // namespace keldo::devices
