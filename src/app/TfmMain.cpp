/*
 * Makes the main window: a background picture, a status panel showing the operator's login, and a
 * menu bar built from mainMenu(). Each menu action goes through run(), which chooses what to do by
 * EntryAction and shows any DbError or std::exception as an error message. Whether an entry is
 * enabled combines the permissions set through setEntryPermitted(), its menu's permission and
 * whether its target window is registered. Closing asks for confirmation unless endProgram() set
 * ending_ first, and programEnded is emitted on either path. A second copy of the program
 * activates the first one and marks itself with secondCopy_.
 */
#include "TfmMain.h"

#include "TfmCalcHoras.h"
#include "TfmLogin.h"
#include "TfmSobre.h"
#include "db/data_module.h"
#include "db/location.h"
#include "external_programs.h"
#include "permissions.h"
#include "pictures.h"
#include "single_instance.h"
#include "ui/prompter.h"
#include "ui/window_registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QUrl>

namespace keldo::app {
namespace {

// Size of the picture area; the window's fixed size is the size hint once the menu bar and status
// bar are added around it.
constexpr QSize kClientSize(800, 540);

// Runs `undo` when the scope ends, however it ends.
class Finally {
public:
    explicit Finally(std::function<void()> undo) : undo_(std::move(undo)) {}
    ~Finally() { undo_(); }
    // Copying is deleted so that the undo runs once, from the one owning object.
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    std::function<void()> undo_;
};

// The picture that fills the client area, painted when first shown so
// that it costs nothing before the login.
class Picture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // cache_ starts empty, so the first paint builds the pixmap; after that it is rebuilt only
        // when the widget's size changes.
        if (cache_.size() != size())
            cache_ = backgroundPicture(size());
        QPainter(this).drawPixmap(0, 0, cache_);
    }

private:
    QPixmap cache_;
};

} // namespace

// The flags give no maximize button, which suits the fixed size set below.
TfmMain::TfmMain(platform::EngineConfig& engine, SingleInstance* justOne, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QString::fromUtf8(kProductName));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* picture = new Picture(this);
    picture->setObjectName(QStringLiteral("Image1"));
    setCentralWidget(picture);
    panel_ = new QLabel(this);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel_->setObjectName(QStringLiteral("StatusBar1Panel"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(panel_, 1);
    buildMenu();
    // The picture's size is fixed before sizeHint() is read, so the hint covers the picture plus
    // the menu bar and status bar.
    picture->setFixedSize(kClientSize);
    setFixedSize(sizeHint());

    db::ensureRunAlias(engine);
    move(-2, -2);
    // With no SingleInstance there is no copy check. A second copy hands control to the first,
    // while the first listens for such requests.
    if (justOne) {
        if (justOne->isSecondCopy()) {
            justOne->activateFirstCopy();
            secondCopy_ = true;
        } else {
            connect(justOne, &SingleInstance::activationRequested, this, &TfmMain::bringForward);
        }
    }
}

TfmMain::~TfmMain() = default;

// A menu with no entries becomes a plain menu-bar action, such as "Sair". It is wrapped in a
// MenuEntry so that run() handles it like any entry. Menus and actions are stored by object name
// for updateEnabled() and entry().
void TfmMain::buildMenu() {
    for (const MenuDef& m : mainMenu()) {
        const QString name = QString::fromLatin1(m.name);
        if (m.entries.isEmpty()) {
            QAction* a = menuBar()->addAction(QString::fromUtf8(m.caption));
            a->setObjectName(name);
            actions_.insert(name, a);
            MenuEntry self;
            self.caption = m.caption;
            self.name = m.name;
            self.action = m.action;
            // The lambda keeps its own copy of the entry, so it does not depend on the loop
            // variable after the loop ends.
            connect(a, &QAction::triggered, this, [this, self] { run(self); });
            continue;
        }
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.caption));
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        menu->setToolTipsVisible(true);
        menus_.insert(name, menu);
        for (const MenuEntry& e : m.entries) {
            // A null caption marks a separator; separator() builds one.
            if (!e.caption) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(QString::fromUtf8(e.caption));
            a->setObjectName(QString::fromLatin1(e.name));
            // Entries hidden as designed stay hidden until shown; the backup entry is revealed by
            // showBackupEntry().
            a->setVisible(!e.hiddenAsDesigned);
            actions_.insert(a->objectName(), a);
            connect(a, &QAction::triggered, this, [this, e] { run(e); });
        }
    }
    // permitted_ is still empty at this point, so the only entries left disabled are those whose
    // window is not registered.
    updateEnabled();
}

// Only entries that open a registered window can be missing. Programs, About, the support page and
// Exit are always counted as available.
bool TfmMain::available(const MenuEntry& e) const {
    const bool opensWindow =
        e.action == EntryAction::Window || e.action == EntryAction::Permissions;
    return !opensWindow || ui::hasWindow(QString::fromLatin1(e.target));
}

// A name that was never set counts as permitted. Top-level actions such as "Sair" have no entry in
// menus_ and no entries of their own, so this loop leaves them unchanged.
void TfmMain::updateEnabled() {
    const auto permitted = [this](const char* name) {
        return permitted_.value(QString::fromLatin1(name), true);
    };
    for (const MenuDef& m : mainMenu()) {
        const bool menuOn = permitted(m.name);
        if (QMenu* menu = menus_.value(QString::fromLatin1(m.name)))
            menu->menuAction()->setEnabled(menuOn);
        for (const MenuEntry& e : m.entries) {
            if (!e.caption)
                continue;
            // buildMenu stored one action for each captioned entry of this same list, so the
            // lookup finds one.
            QAction* a = actions_.value(QString::fromLatin1(e.name));
            const bool exists = available(e);
            // A disabled menu takes its entries with it.
            a->setEnabled(menuOn && permitted(e.name) && exists);
            // A window that is not registered shows kComingSoonHint as both its tooltip and status
            // tip. Otherwise the tooltip repeats the action's text and the status tip stays empty.
            const QString hint = exists ? QString() : QString::fromUtf8(kComingSoonHint);
            a->setToolTip(hint.isEmpty() ? a->text() : hint);
            a->setStatusTip(hint);
        }
    }
}

void TfmMain::showBackupEntry() {
    // Does nothing when no action has that name.
    if (QAction* a = entry(QStringLiteral("Backupdosistema1")))
        a->setVisible(true);
}

void TfmMain::showOperator(const QString& login) {
    panel_->setText(login);
}

QString TfmMain::statusText() const {
    return panel_->text();
}

void TfmMain::setEntryPermitted(const QString& name, bool permitted) {
    // Each call recomputes the enabled state of every entry.
    permitted_.insert(name, permitted);
    updateEnabled();
}

// Answers a request from another copy of the program. The window's minimized flag is cleared
// before it is raised.
void TfmMain::bringForward() {
    if (!isVisible()) {
        // Still starting (the login is up): that dialog comes forward.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
        return;
    }
    if (windowState() & Qt::WindowMinimized)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TfmMain::run(const MenuEntry& e) {
    // A db::Abort ends the action without any message, while database and standard errors are
    // shown to the operator.
    try {
        switch (e.action) {
        case EntryAction::Window:
            openEntryWindow(e);
            break;
        case EntryAction::Program: {
            const QString name = QString::fromLatin1(e.target);
            // HORIX has no Linux counterpart: unless one is configured (or
            // installed under that name), our own hour calculator stands in.
            if (name == QLatin1String(kHourCalculatorProgram) && !isProgramConfigured(name) &&
                findExternalProgram(name).program.isEmpty()) {
                TfmCalcHoras calculator(this);
                calculator.exec();
                break;
            }
            QString error;
            if (!startExternalProgram(name, &error))
                ui::Prompter::current().error(this, error);
            break;
        }
        case EntryAction::SupportPage:
            if (!QDesktopServices::openUrl(QUrl(supportPageUrl())))
                ui::Prompter::current().error(
                    this, QStringLiteral("Não foi possível abrir a página de suporte online "
                                         "(%1).")
                              .arg(supportPageUrl()));
            break;
        case EntryAction::About: {
            // About needs the data module, so without one the entry does nothing.
            if (!dm_)
                return;
            TfmSobre about(*dm_, this);
            about.exec();
            break;
        }
        case EntryAction::Permissions:
            editPermissions(e);
            break;
        case EntryAction::Exit:
            close();
            break;
        }
    } catch (const db::DbError& err) {
        ui::Prompter::current().error(this, err.text());
    } catch (const db::Abort&) {
    } catch (const std::exception& err) {
        ui::Prompter::current().error(this, QString::fromUtf8(err.what()));
    }
}

// The restore is set up before any dataset changes. So when an open() or the window throws, the
// tables opened here are closed, photo display is turned off and the tables that were active are
// reopened. A reopen failure is reported and the loop goes on with the rest.
void TfmMain::openEntryWindow(const MenuEntry& e) {
    if (!dm_)
        return;
    db::TDDados& dm = *dm_;
    QList<db::DataSet*> reopen;
    QList<db::DataSet*> opened;
    Finally restore([&] {
        for (db::DataSet* ds : opened)
            ds->close();
        if (e.photoSwitch)
            dm.session().photoDisplay = false;
        for (db::DataSet* ds : reopen) {
            try {
                ds->open();
            } catch (const db::DbError& err) {
                ui::Prompter::current().error(this, err.text());
            }
        }
    });
    // Used by the backup entry, which closes every active dataset until its window returns.
    if (e.closesDataSets) {
        for (db::DataSet* ds : dm.dataSets())
            if (ds->isActive()) {
                ds->close();
                reopen << ds;
            }
    }
    if (e.tables) {
        // For example, "tbFaixaH;tbGrupof;qyGrupof" opens the three datasets with those object
        // names. A name that matches no dataset is skipped.
        const QStringList names = QString::fromLatin1(e.tables).split(QLatin1Char(';'));
        for (const QString& n : names)
            for (db::DataSet* ds : dm.dataSets())
                if (ds->objectName() == n) {
                    ds->open();
                    opened << ds;
                }
    }
    if (e.photoSwitch)
        dm.session().photoDisplay = true;
    // The restore runs as soon as openWindow returns.
    ui::openWindow(QString::fromLatin1(e.target), this, dm);
}

void TfmMain::editPermissions(const MenuEntry& e) {
    if (!dm_)
        return;
    ui::openWindow(QString::fromLatin1(e.target), this, *dm_);
    // After the editor closes, the permissions are applied through a login host parented to this
    // window. A false result ends the program.
    LoginDialogHost relogin(this);
    if (!applyPermissions(*dm_, relogin))
        endProgram();
}

void TfmMain::endProgram() {
    // Set before close() so that closeEvent accepts without asking the question.
    ending_ = true;
    close();
    emit programEnded();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // A close by the operator, including the Exit entry, needs a Yes. Only then is programEnded
    // emitted, because endProgram emits it on its own path.
    if (!ending_) {
        if (ui::Prompter::current().confirm(this, QString::fromUtf8(kExitQuestion),
                                            ui::Buttons::YesNo) != ui::Answer::Yes) {
            event->ignore();
            return;
        }
        ending_ = true;
        event->accept();
        emit programEnded();
        return;
    }
    event->accept();
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs once for the life of the window, and only when a data module is present.
    if (shownOnce_ || !dm_)
        return;
    shownOnce_ = true;
    try {
        // Matricula order from the first row is where the session starts; a
        // failure on the way leaves the table as it was.
        db::OrderGuard guard(*dm_->tbFuncs);
        dm_->tbFuncs->setIndexFieldNames(QStringLiteral("matricula"));
        if (dm_->tbFuncs->isActive())
            dm_->tbFuncs->first();
        guard.keep();
    } catch (const db::DbError& err) {
        ui::Prompter::current().error(this, err.text());
    }
}

} // namespace keldo::app
