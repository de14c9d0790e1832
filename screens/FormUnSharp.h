#pragma once
// The unsharp-mask parameters the image windows apply through their scan
// control: filter size, effect and threshold, kept in "UnSharp.ini".

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TAxScanForm;

class TFormUnSharp : public QWidget
{
    Q_OBJECT
public:
    explicit TFormUnSharp(QWidget* parent = nullptr);

    void FormCreate();
    void LoadParams();
    void SaveParams();
    void ClampParams();
    // Clamps, then runs the mask on FScanTarget over (0, 0)–(1000, 1000).
    void ApplyUnsharp();
    void ShowParams() { show(); }
    void BtnApplyClick() { ApplyUnsharp(); }
    void BtnOKClick();
    [[nodiscard]] QString GetDataFolder() const;

    // The edits' values as numbers (the text converted; 0 when it is not a number).
    [[nodiscard]] double Radius() const;
    [[nodiscard]] double Effect() const;
    [[nodiscard]] double Threshold() const;

    QLabel* KyrLabel1;
    QLabel* KyrLabel2;
    QLabel* KyrLabel3;
    QLineEdit* ReSize;
    QLineEdit* ReEffect;
    QLineEdit* ReThres;
    QPushButton* BtnApply;
    QPushButton* BtnOK;

    QString FDataPath;
    bool FOwnUnsharp = false;
    TAxScanForm* FScanTarget = nullptr;
};

extern TFormUnSharp* FormUnSharp;
