// "Digitais": the fingerprint window. It is never shown: the
// employee window creates it (creation steps 1-5 run in the constructor),
// sets the folder and code fields, runs enroll and frees it. The sequence of
// SDK calls and the file are fingerprint_enrollment.h's; this window binds
// its fields to them and shows the outcome through Prompter.
#pragma once

#include "fingerprint_enrollment.h"
#include "ui/window_kit.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace keldo::db {
class TDDados;
}

namespace keldo::devices {

class TfmDigital : public ui::FixedDialog {
    Q_OBJECT
public:
    // programDirectory: as FingerprintEnrollment (tests point it elsewhere);
    // registrationWaitMs: the fixed wait after starting regsvr32.
    explicit TfmDigital(QWidget* parent = nullptr, QString programDirectory = {},
                        int registrationWaitMs = 5000);
    ~TfmDigital() override;

    // The enroll operation on the folder and code fields; errors go to the
    // standard error box.
    void enroll();

    QLineEdit* edPasta() const { return edPasta_; }
    QLineEdit* edCodigo() const { return edCodigo_; }
    QString statusText() const;
    QString memoText() const;
    const FingerprintEnrollment& enrollment() const { return *enrollment_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QLineEdit* edPasta_;
    QLineEdit* edCodigo_;
    QPlainTextEdit* Memo1;
    QLabel* StatusBar1;
    int registrationWaitMs_;
    std::unique_ptr<FingerprintEnrollment> enrollment_;
};

// The employee window's "&Coletar Digital" after its own checks: creates the
// window, sets the fields from the session and the current employee, enrolls
// and frees it. Registered as the opener of "TfmDigital".
void enrollCurrentEmployee(QWidget* parent, db::TDDados& dm);

} // namespace keldo::devices
