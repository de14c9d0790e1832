#pragma once
// The "Auto Focus Settings" windows: with the SEM options "JSEM" or "ASEM" the
// main window keeps one for the ion beam ("AutoFocus2.ini") and one for the
// SEM ("AutoFocus2SEM.ini"), each with its own record, and the auto focus of
// the main screen takes the record of the beam it shows.

#include <QString>

#include "platform/vcl/Forms.h"
#include "screens/autofocus/AutoFocusParams.h"

class QEvent;
class QKeyEvent;
class TAutoFocusPages;
class TButton;
class TKyrLabel;
class TOption;
class TPageControl;
class TTabSheet;

class TForm_AutoFocus : public TForm
{
    Q_OBJECT
public:
    explicit TForm_AutoFocus(QWidget* parent = nullptr);

    TKyrLabel* KyrLabelSIMSEM; // " SIM " or " SEM "
    TPageControl* PageControl_AF;
    TTabSheet* TabSheet_AFParam; // "Auto Focus Param."
    TTabSheet* TabSheet_AFExpert; // "AF Expert Param"
    TAutoFocusPages* Pages;
    TButton* Btn_OK;
    TButton* Btn_Cancel;

    // Stores the file, label and beam flag (0 ion, 1 SEM), loads the file and
    // takes the snapshot.
    void Setup(const QString& fileName, const QString& beamLabel, int beamFlag);
    // The record from the file; AllowFrameAvg is always 1 here.
    void LoadParams();

    // The record the auto focus runs with.
    [[nodiscard]] const TAutoFocusParams& Params() const;
    [[nodiscard]] int BeamFlag() const;
    [[nodiscard]] QString FileName() const;

    void FormShow(QObject* Sender) override;
    void Btn_OKClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The ion and SEM windows; null without "JSEM" and "ASEM".
extern TForm_AutoFocus* AutoFocusSIM;
extern TForm_AutoFocus* AutoFocusSEM;

// The main window's creation step: with "JSEM" or "ASEM" installed creates
// both windows and sets them up (" SIM ", "AutoFocus2.ini", 0) and
// (" SEM ", "AutoFocus2SEM.ini", 1); without, leaves them null.
void CreateAutoFocusWindows(const TOption* option);

// The record an auto focus of the main screen runs with: the SEM window's
// when the screen shows the electron beam, else the ion window's, while those
// windows exist; otherwise the scan-condition dialog's.
// `useWindows` false (the side panel without "JSEM") always takes the dialog's.
[[nodiscard]] const TAutoFocusParams& AutoFocusParamsFor(bool electronBeam, bool useWindows = true);
