#pragma once
// The unsharp-mask parameters the image windows apply through their scan
// control: filter size, effect and threshold, kept in "UnSharp.ini".

#include "platform/vcl/Forms.h"

class TAxScanForm;
class TButton;
class TLabel;
class TRealEdit;

class TFormUnSharp : public TForm
{
    Q_OBJECT
public:
    explicit TFormUnSharp(QWidget* parent = nullptr);

    void FormCreate(QObject* Sender) override;
    void LoadParams();
    void SaveParams();
    void ClampParams();
    // Clamps, then runs the mask on FScanTarget over (0, 0)–(1000, 1000).
    void ApplyUnsharp();
    void ShowParams() { Show(); }
    void BtnApplyClick(QObject* Sender);
    void BtnOKClick(QObject* Sender);
    [[nodiscard]] QString GetDataFolder() const;

    // The edits' values (MinValue of the edit when its text is not a number).
    [[nodiscard]] double Radius() const;
    [[nodiscard]] double Effect() const;
    [[nodiscard]] double Threshold() const;

    TLabel* KyrLabel1;
    TLabel* KyrLabel2;
    TLabel* KyrLabel3;
    TRealEdit* ReSize;
    TRealEdit* ReEffect;
    TRealEdit* ReThres;
    TButton* BtnApply;
    TButton* BtnOK;

    QString FDataPath;
    bool FOwnUnsharp = false;
    TAxScanForm* FScanTarget = nullptr;
};

extern TFormUnSharp* FormUnSharp;
