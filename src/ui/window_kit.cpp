/*
 * Shared window helpers: centring on a screen, the fixed-size dialog frame, a wait-cursor guard, a
 * throttled progress label and bar, and builders for named buttons and date fields.
 * ProgressDisplay keeps the last count given in done_ and total_, so finish() can repaint it, and
 * maps any count onto a bar of kBarSteps. BusyCursor's held_ flag makes release() and the
 * destructor restore the cursor once between them.
 */
#include "ui/window_kit.h"

#include "ui/hints.h"

#include <QApplication>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace keldo::ui {
namespace {

// The bar counts in thousandths whatever the number of items, which also
// keeps counts beyond an int off the bar's int range.
constexpr int kBarSteps = 1000;

constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace

void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->geometry().center() - window->rect().center());
}

FixedDialog::FixedDialog(QWidget* parent) : QDialog(parent, kFixedDialogFlags) {}

void FixedDialog::finishLayout(Placement placement, int minimumWidth, int minimumHeight) {
    // For example, a size hint of 400x300 with minimumWidth 520 fixes the dialog at 520x300.
    setFixedSize(sizeHint().expandedTo(QSize(minimumWidth, minimumHeight)));
    setHintDuration(this);
    if (placement == Placement::ScreenCentre)
        centreOnScreen(this);
}

BusyCursor::BusyCursor(QWidget* disabledWhileBusy) : widget_(disabledWhileBusy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (widget_)
        widget_->setEnabled(false);
}

BusyCursor::~BusyCursor() {
    release();
}

void BusyCursor::release() {
    // After the first release, later calls and the destructor return here, so
    // restoreOverrideCursor balances the one setOverrideCursor.
    if (!held_)
        return;
    held_ = false;
    QApplication::restoreOverrideCursor();
    // widget_ is a QPointer: if the widget was destroyed during the work, it reads null and is
    // skipped.
    if (widget_)
        widget_->setEnabled(true);
}

ProgressDisplay::ProgressDisplay(QLabel* label, QProgressBar* bar, int intervalMs,
                                 const QString& text)
    : label_(label), bar_(bar), intervalMs_(intervalMs), text_(text) {}

void ProgressDisplay::start() {
    done_ = total_ = 0;
    // An invalid timer makes the next show() paint whatever the interval.
    sincePaint_.invalidate();
    if (label_)
        label_->clear();
    if (bar_) {
        bar_->setRange(0, kBarSteps);
        bar_->setValue(0);
    }
}

void ProgressDisplay::show(qint64 done, qint64 total) {
    done_ = done;
    total_ = total;
    // last is also true when total is 0 or done overshoots, so such a call always paints.
    const bool last = done >= total;
    if (!last && sincePaint_.isValid() && sincePaint_.elapsed() < intervalMs_)
        return;
    sincePaint_.start();
    paint();
    // Events are processed only after a paint, so a throttled call costs no event handling.
    QCoreApplication::processEvents();
}

void ProgressDisplay::finish() {
    paint();
    if (bar_) {
        bar_->setRange(0, kBarSteps);
        bar_->setValue(kBarSteps);
    }
}

void ProgressDisplay::paint() {
    if (label_)
        label_->setText(text_.arg(done_).arg(total_));
    if (bar_) {
        bar_->setRange(0, kBarSteps);
        // done is clamped into 0..total before scaling. For example, 3 of 7 gives 3*1000/7 = 428,
        // and 250 of 1000 gives 250. A total of 0 leaves the bar empty instead of dividing by
        // zero.
        const qint64 part = total_ > 0 ? qBound<qint64>(0, done_, total_) * kBarSteps / total_ : 0;
        bar_->setValue(int(part));
    }
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption,
                    const QString& hint) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without this, the focused button would take Enter.
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QDateEdit* datePicker(QWidget* parent, const char* name, const QDate& day, const QString& hint) {
    auto* d = new QDateEdit(day, parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    if (!hint.isEmpty())
        d->setToolTip(hint);
    return d;
}

} // namespace keldo::ui
