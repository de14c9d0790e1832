/*
 * Keeps one UTF-8 text file of message lines and builds the two windows that edit and show such a
 * message. The windows touch only their memos: neither reads nor writes the file, so their caller
 * has to move the lines between a memo and LoadMemberMessage or SaveMemberMessage. Both windows
 * share the same helpers for layout and set the memo's font in FormShow.
 */
#include "shell/login/MemberMessage.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcMemberMessage, "kyr.shell.membermessage")

TFormMakeMessage* FormMakeMessage = nullptr;
TFormDispMessage* FormDispMessage = nullptr;

namespace
{
// Hands the new panel back through the reference, so the caller's PanelMessage is set by the same
// call that returns the memo. The memo is the panel's child and fills it.
TMemo* MakeMemo(QWidget* window, TPanel*& panel, const char* name)
{
    panel = new TPanel(window);
    panel->setObjectName(QStringLiteral("PanelMessage"));
    panel->setGeometry(8, 8, 600, 400);
    auto* memo = new TMemo(panel);
    memo->setObjectName(QLatin1String(name));
    memo->setGeometry(panel->rect());
    memo->setStyleSheet(QStringLiteral("QPlainTextEdit { color: white; background: navy; }"));
    return memo;
}

TButton* MakeButton(QWidget* window, const char* name, const QString& caption, int left)
{
    auto* b = new TButton(caption, window);
    b->setObjectName(QLatin1String(name));
    // One row for all buttons: with left 508 a button ends at 608, 8 pixels inside the 616 wide
    // window.
    b->setGeometry(left, 420, 100, 30);
    return b;
}

void SetMessageFont(TMemo* memo)
{
    QFont f = memo->font();
    // Language 1 needs a font with Japanese glyphs.
    f.setFamily(GetLanguage() == 1 ? QStringLiteral("ＭＳ Ｐゴシック") : QStringLiteral("Arial"));
    memo->setFont(f);
}
} // namespace

QString MemberMessageFile()
{
    // Without KyrSysInfo the path still resolves, to the Data folder under the program's root.
    const QString home = KyrSysInfo ? KyrSysInfo->GetHomePath() : JoinPath(KyrRoot(), QStringLiteral("Data"));
    return JoinPath(home, QStringLiteral("ToKyrMember.txt"));
}

bool LoadMemberMessage(QStringList& lines)
{
    // Cleared before the file is tried, so a failed load leaves no old lines behind.
    lines.clear();
    QFile file(ResolvePath(MemberMessageFile()));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The last line break ends a line and starts no new one: "a\r\nb\r\n" gives "a" and "b",
    // without a third, empty line. Only one is removed, so blank lines at the end survive.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty text would give one empty line; an empty file gives an empty list and
    // still counts as loaded.
    if (!text.isEmpty())
        lines = text.split(QLatin1Char('\n'));
    return true;
}

bool SaveMemberMessage(const QStringList& lines)
{
    QSaveFile file(ResolvePath(MemberMessageFile()));
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcMemberMessage) << "the member message cannot be written:" << file.errorString();
        return false;
    }
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    // A short write skips commit(), and without it QSaveFile never replaces the existing file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcMemberMessage) << "the member message cannot be written:" << file.errorString();
        return false;
    }
    return true;
}

TFormMakeMessage::TFormMakeMessage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormMakeMessage"));
    setWindowTitle(QStringLiteral("Message to Member"));
    setStayOnTop(true);
    resize(616, 460);
    MemoEditMessage = MakeMemo(this, PanelMessage, "MemoEditMessage");
    BtnClear = MakeButton(this, "BtnClear", QStringLiteral("Clear"), 8);
    BtnClear->OnClick = [this](QObject* s) { BtnClearClick(s); };
    OKBtn = MakeButton(this, "OKBtn", QStringLiteral("OK"), 398);
    OKBtn->setModalResult(mrOk);
    CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Cancel"), 508);
    CancelBtn->setModalResult(mrCancel);
}

void TFormMakeMessage::FormShow(QObject*)
{
    SetMessageFont(MemoEditMessage);
}

void TFormMakeMessage::BtnClearClick(QObject*)
{
    // Empties the memo only; the stored message is untouched.
    MemoEditMessage->Clear();
}

TFormDispMessage::TFormDispMessage(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormDispMessage"));
    setWindowTitle(QStringLiteral("Message to You"));
    setStayOnTop(true);
    resize(616, 460);
    MemoDispMessage = MakeMemo(this, PanelMessage, "MemoDispMessage");
    BtnClear = MakeButton(this, "BtnClear", QStringLiteral("Clear"), 8);
    BtnClear->OnClick = [this](QObject* s) { BtnClearClick(s); };
    BtnClose = MakeButton(this, "BtnClose", QStringLiteral("Close"), 508);
    BtnClose->OnClick = [this](QObject* s) { BtnCloseClick(s); };
}

void TFormDispMessage::FormShow(QObject*)
{
    SetMessageFont(MemoDispMessage);
}

void TFormDispMessage::BtnClearClick(QObject*)
{
    MemoDispMessage->Clear();
}

void TFormDispMessage::BtnCloseClick(QObject*)
{
    setModalResult(mrOk);
}
