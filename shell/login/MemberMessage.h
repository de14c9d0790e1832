#pragma once
// The messages users leave for the next users: "ToKyrMember.txt" in the
// common data location, written with "Message to Member" and shown at the
// next login in "Message to You".

#include <QString>
#include <QStringList>

#include "platform/vcl/Forms.h"

class TButton;
class TMemo;
class TPanel;

class TFormMakeMessage : public TForm
{
    Q_OBJECT
public:
    explicit TFormMakeMessage(QWidget* parent = nullptr);
    TPanel* PanelMessage;
    TMemo* MemoEditMessage;
    TButton* BtnClear;
    TButton* OKBtn;
    TButton* CancelBtn;
    void FormShow(QObject* Sender) override;
    void BtnClearClick(QObject* Sender);
};

class TFormDispMessage : public TForm
{
    Q_OBJECT
public:
    explicit TFormDispMessage(QWidget* parent = nullptr);
    TPanel* PanelMessage;
    TMemo* MemoDispMessage;
    TButton* BtnClear;
    TButton* BtnClose;
    void FormShow(QObject* Sender) override;
    void BtnClearClick(QObject* Sender);
    void BtnCloseClick(QObject* Sender);
};

extern TFormMakeMessage* FormMakeMessage;
extern TFormDispMessage* FormDispMessage;

// The member message file of the common data location.
[[nodiscard]] QString MemberMessageFile();
// Its lines; false when the file does not exist or cannot be read.
bool LoadMemberMessage(QStringList& lines);
// Replaces the file with the lines through a temporary file; false when it
// could not be written (the old file then stays as it was).
bool SaveMemberMessage(const QStringList& lines);
