// "Configurações do módulo coletor de dados": the collector module's settings
// in the shared INI file, loaded when the window is shown and written by
// "&Grava"; closing discards what was not saved.
#pragma once

#include "aej_settings.h"
#include "collector_config.h"
#include "ui/window_kit.h"

#include <memory>

class QButtonGroup;
class QComboBox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QToolButton;

namespace keldo::db {
class TDDados;
}

namespace keldo::platform {
class IniFile;
}

namespace keldo::devices {

class FolderChooser;

class TfmConfig : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmConfig(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmConfig() override;

    // "Requer equipamento. ..." with the maker's web address.
    static QString equipmentHint();
    // The lines of the help panel.
    static QStringList helpLines();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BitBtn1Click(); // "&Grava"
    void browse(QLineEdit* field);
    void play(QLineEdit* field);
    CollectorSettings typed() const;
    AejSettings typedAej() const;
    void browseCertificate(QLineEdit* field, const QString& filter);
    platform::IniFile& ini();

    db::TDDados& dm_;
    std::unique_ptr<platform::IniFile> ownIni_;
    bool shown_ = false;

    QLineEdit* edMensagem;
    QCheckBox* cbMinimiza;
    QCheckBox* cbMantemMinimizado;
    QCheckBox* cbScreenSaver;
    QCheckBox* cbChar;
    QCheckBox* cbDigitais;
    QCheckBox* cbHasp;
    QCheckBox* cbEsperaPonto;
    QCheckBox* cbExportaPto;
    QLineEdit* edTempo;
    QCheckBox* cbLcd;
    QLineEdit* edDisplay;
    QCheckBox* cbTavrun;
    QLineEdit* edCasasCracha;
    FolderChooser* fotos_;
    QCheckBox* cbSom;
    QLineEdit* edRegistroOk;
    QToolButton* sbProcuraOk;
    QToolButton* sbTestaOk;
    QLineEdit* edRegistroErro;
    QToolButton* sbProcuraErro;
    QToolButton* sbTestaErro;
    QButtonGroup* rgPorta;
    QRadioButton* rbCom1;
    QRadioButton* rbCom2;
    QCheckBox* cbLeitorSerial;
    QCheckBox* cbLeitorTouch;
    FolderChooser* digitais_;
    // The working-day file (AEJ): the collector's clock, the developer,
    // the certificate that signs the file.
    QComboBox* cbTipoRep;
    QLineEdit* edNumeroRep;
    QComboBox* cbTipoDesenv;
    QLineEdit* edIdDesenv;
    QLineEdit* edNomeDesenv;
    QLineEdit* edEmailDesenv;
    QLineEdit* edCertificado;
    QToolButton* sbCertificado;
    QLineEdit* edChave;
    QToolButton* sbChave;
    QTextEdit* Memo1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

} // namespace keldo::devices
