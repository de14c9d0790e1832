#pragma once
// The array position adjust window ("Array Position Adjust"): where the
// first copy of an area array sits and how far apart the copies are, edited
// on the area itself while the processing view previews all copies.

#include "platform/vcl/Forms.h"

class QObject;
class TButton;
class TCheckBox;
class TGroupBox;
class TKYRProcData;
class TLabel;
class TRealEdit;
class TUpDown;
enum class TUDBtnType;

class TFormTestArray : public TForm
{
    Q_OBJECT
public:
    explicit TFormTestArray(QWidget* parent = nullptr);

    // The area whose position and pitch are edited; set by the processing
    // view before it shows the window, which does not own it.
    TKYRProcData* ProcData = nullptr;

    // The largest array pitch, micrometres.
    static constexpr double kMaxPitch = 10000.0;

    TGroupBox* GroupBoxPosition;
    TRealEdit* RePosX;
    TRealEdit* RePosY;
    TUpDown* UpDownPosX;
    TUpDown* UpDownPosY;
    TRealEdit* RePosDelta;
    TGroupBox* GroupBoxPitch;
    TRealEdit* RePitchX;
    TRealEdit* RePitchY;
    TUpDown* UpDownPitchX;
    TUpDown* UpDownPitchY;
    TRealEdit* RePitchDelta;
    TCheckBox* CbShowFrame;
    TLabel* LblError;
    TButton* BtnOK;

    void FormShow(QObject* Sender) override;
    void UpDownClick(QObject* Sender, TUDBtnType Button);
    void RePosXExit(QObject* Sender);
    void RePosYExit(QObject* Sender);
    void RePitchXExit(QObject* Sender);
    void RePitchYExit(QObject* Sender);
    void CbShowFrameClick(QObject* Sender);
    void BtnOKClick(QObject* Sender);
};

extern TFormTestArray* FormTestArray;
