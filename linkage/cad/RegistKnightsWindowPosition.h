#pragma once
// "Register Knights Window Position": the screen rectangle where the Knights
// program is to place its window, kept in "KnightsWindowInfo.ini", and the
// switch that makes the synchronised view send it ("CHWINDOW ...").

#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TEdit;

class TFormRegistKnightsWindowPosition : public TForm
{
    Q_OBJECT
public:
    explicit TFormRegistKnightsWindowPosition(QWidget* parent = nullptr);
    ~TFormRegistKnightsWindowPosition() override;

    TEdit* EditLeft;
    TEdit* EditTop;
    TEdit* EditWidth;
    TEdit* EditHeight;
    TEdit* EditRight;
    TEdit* EditBottom;
    TCheckBox* CheckBoxAlignWindowPosi;
    TButton* BtnSave;
    TButton* BtnAlign;

    int Left = 0;
    int Top = 0;
    int Width = 810;
    int Height = 730;
    int Right = 809;
    int Bottom = 729;

    void FormCreate(QObject* Sender) override;
    [[nodiscard]] bool IsAlignEnabled() const;
    [[nodiscard]] static QString IniPath();
    // Applies the edit's text (Enter or leaving it) and its dependent value.
    void ApplyEdit(TEdit* edit);
    void BtnSaveClick(QObject* Sender);
    void BtnAlignClick(QObject* Sender);
    // "CHWINDOW %d, %d, %d, %d" of the rectangle.
    [[nodiscard]] QString WindowCommand() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValues();
};

extern TFormRegistKnightsWindowPosition* FormRegistKnightsWindowPosition;
