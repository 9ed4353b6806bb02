/*
 * Shows an enrollment in a modal dialog while a worker thread runs the captures. The worker posts
 * each progress update, and finally the dialog's closing, onto the dialog's thread through
 * invokeMethod. The cancel button and rejecting the dialog set a shared flag and call abort to
 * unblock the read in progress. run returns only after joining the worker, so the locals its
 * lambdas reference outlive it.
 */
#include "enroll_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <thread>

namespace keldo::sdk {

bool DialogEnrollPresenter::run(int captures, const std::function<bool(int)>& capture,
                                const std::function<void()>& abort) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("DactyraEnroll"));
    dialog.setWindowTitle(QStringLiteral("Cadastro de digital"));
    auto* label =
        new QLabel(QStringLiteral("Coloque o dedo no leitor (1 de %1)").arg(captures), &dialog);
    auto* bar = new QProgressBar(&dialog);
    bar->setRange(0, captures);
    bar->setValue(0);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &dialog);
    cancel->setObjectName(QStringLiteral("btCancelar"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(cancel);

    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    // The button does not close the dialog: the worker stops and then posts the close itself.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        cancelled = true;
        abort();
    });
    // Escape or closing the window rejects the dialog, so exec returns before the worker has
    // stopped.
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [&] {
        cancelled = true;
        abort();
    });

    std::thread worker([&] {
        int i = 0;
        // cancelled is checked before each capture; a failed capture also stops the loop but
        // leaves the flag false, so the failure is reported by the capture's caller.
        for (; i < captures && !cancelled; ++i) {
            if (!capture(i))
                break;
            // done is copied because i keeps changing; after capture 0 of 3 the bar shows 1 and
            // the label asks for capture 2 of 3.
            QMetaObject::invokeMethod(&dialog, [&, done = i + 1] {
                bar->setValue(done);
                if (done < captures)
                    label->setText(QStringLiteral("Retire e coloque o dedo novamente (%1 de %2)")
                                       .arg(done + 1)
                                       .arg(captures));
            });
        }
        finished = true;
        QMetaObject::invokeMethod(&dialog, [&] { dialog.done(QDialog::Accepted); });
    });
    dialog.exec();
    // A cancel may land between two reads: repeat it until the worker is out.
    while (cancelled && !finished) {
        abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    // The result follows the flag, not the dialog's result code, because the worker always closes
    // the dialog as accepted.
    return !cancelled;
}

} // namespace keldo::sdk
