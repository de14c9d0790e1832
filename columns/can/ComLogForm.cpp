/*
 * Builds the log window in code and turns its controls into the global trace switches. The window
 * writes no trace lines itself: the opener of the link hands its memo to the trace, and the
 * handlers here set flags such as CanTraceDisplay and CanTraceSend. The connection label is a
 * snapshot of the driver's state, so it is right only as of the last RefreshConnection.
 */
#include "columns/can/ComLogForm.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMenuBar>
#include <QVBoxLayout>

#include "platform/base/Dialogs.h"
#include "platform/can/CanBinding.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

// Null while no window exists. OpenACanLink creates the window when this is null, and
// CloseACanLink frees it and sets this back to null.
TForm_ComLog* Form_ComLog = nullptr;

namespace
{
// The menu owns the returned item. It starts unchecked, and its object name is the same as the
// member that holds it.
QAction* checkItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(true);
    item->setChecked(false);
    return item;
}
} // namespace

TForm_ComLog::TForm_ComLog(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_ComLog"));
    setWindowTitle(QStringLiteral("Communication Log"));
    resize(520, 400);

    MainMenu_ComLog = new QMenuBar(this);
    MainMenu_ComLog->setObjectName(QStringLiteral("MainMenu_ComLog"));
    QMenu* file = MainMenu_ComLog->addMenu(QStringLiteral("File"));
    Menu_Save = file->addAction(QStringLiteral("Save"));
    Menu_Save->setObjectName(QStringLiteral("Menu_Save"));
    QMenu* edit = MainMenu_ComLog->addMenu(QStringLiteral("Edit"));
    Menu_Font = edit->addAction(QStringLiteral("Font"));
    Menu_Font->setObjectName(QStringLiteral("Menu_Font"));
    QMenu* filter = MainMenu_ComLog->addMenu(QStringLiteral("Filter"));
    Menu_Recieve = checkItem(filter, "Menu_Recieve", QStringLiteral("Recieve"));
    Menu_Send = checkItem(filter, "Menu_Send", QStringLiteral("Send"));
    Menu_Status = checkItem(filter, "Menu_Status", QStringLiteral("Status"));

    ToolBar_ComLog = new TPanel(this);
    ToolBar_ComLog->setObjectName(QStringLiteral("ToolBar_ComLog"));
    ToolBar_ComLog->setFixedHeight(29);
    SpeedButton_Disp = new TSpeedButton(ToolBar_ComLog);
    SpeedButton_Disp->setObjectName(QStringLiteral("SpeedButton_Disp"));
    SpeedButton_Disp->setCaption(QStringLiteral("Disp"));
    SpeedButton_Disp->setGeometry(2, 2, 50, 25);
    // A group index other than 0 makes the button stay down after a click, and AllowAllUp lets a
    // second click release it although it is alone in its group.
    SpeedButton_Disp->setGroupIndex(1);
    SpeedButton_Disp->setAllowAllUp(true);
    // OpenACanLink copies this state into CanTraceDisplay, so the starting position decides
    // whether lines are displayed from the beginning.
    SpeedButton_Disp->setDown(true);
    SpeedButton_Clear = new TSpeedButton(ToolBar_ComLog);
    SpeedButton_Clear->setObjectName(QStringLiteral("SpeedButton_Clear"));
    SpeedButton_Clear->setCaption(QStringLiteral("Clear"));
    SpeedButton_Clear->setGeometry(54, 2, 50, 25);
    Label_Connection = new TLabel(ToolBar_ComLog);
    Label_Connection->setObjectName(QStringLiteral("Label_Connection"));
    Label_Connection->setGeometry(112, 6, 400, 17);

    Memo_ComLog = new TMemo(this);
    Memo_ComLog->setObjectName(QStringLiteral("Memo_ComLog"));
    Memo_ComLog->setReadOnly(true);
    Memo_ComLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_ComLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Once the limit is reached, Qt drops the oldest line for each new one, which bounds memory
    // during a long trace.
    Memo_ComLog->setMaximumBlockCount(kCanLogMaxLines);
    // Characters of equal width keep the columns of successive trace lines aligned.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(16);
    Memo_ComLog->setFont(fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu_ComLog);
    layout->addWidget(ToolBar_ComLog);
    layout->addWidget(Memo_ComLog);

    FontDialog_ComLog = new QFontDialog(this);
    FontDialog_ComLog->setObjectName(QStringLiteral("FontDialog_ComLog"));
    // Turns the dialog's own result into the modal result that Menu_FontClick compares with mrOk;
    // anything but Accepted counts as cancel.
    connect(FontDialog_ComLog, &QDialog::finished, this,
        [this](int result) { EndModal(FontDialog_ComLog, result == QDialog::Accepted ? mrOk : mrCancel); });

    SpeedButton_Disp->OnClick = [this](QObject* s) { SpeedButton_DispClick(s); };
    SpeedButton_Clear->OnClick = [this](QObject* s) { SpeedButton_ClearClick(s); };
    connect(Menu_Font, &QAction::triggered, this, [this] { Menu_FontClick(Menu_Font); });
    // The filter items toggle their own check mark before the handler runs.
    connect(Menu_Send, &QAction::triggered, this, [this] { Menu_SendClick(Menu_Send); });
    // triggered comes from the user's choice and not from setChecked, so checking an item in code
    // would leave its trace flag unchanged.
    connect(Menu_Recieve, &QAction::triggered, this, [this] { Menu_RecieveClick(Menu_Recieve); });
    connect(Menu_Status, &QAction::triggered, this, [this] { Menu_StatusClick(Menu_Status); });
    RefreshConnection();
}

void TForm_ComLog::FormShow(QObject*)
{
    // The driver may have been loaded, lost or released while the window was hidden.
    RefreshConnection();
}

void TForm_ComLog::SpeedButton_DispClick(QObject*)
{
    CanTraceDisplay = SpeedButton_Disp->Down();
}

void TForm_ComLog::SpeedButton_ClearClick(QObject*)
{
    // Empties the display; the trace flags stay as they are, so new lines can follow at once.
    Memo_ComLog->Clear();
}

void TForm_ComLog::Menu_FontClick(QObject*)
{
    // The dialog starts from the font in use, so accepting it without a change keeps the memo as
    // it was.
    FontDialog_ComLog->setCurrentFont(Memo_ComLog->font());
    if (Dialogs().showModal(FontDialog_ComLog) == mrOk)
        Memo_ComLog->setFont(FontDialog_ComLog->currentFont());
}

void TForm_ComLog::Menu_SendClick(QObject*)
{
    CanTraceSend = Menu_Send->isChecked();
}

void TForm_ComLog::Menu_RecieveClick(QObject*)
{
    CanTraceReceive = Menu_Recieve->isChecked();
}

void TForm_ComLog::Menu_StatusClick(QObject*)
{
    CanTraceStatus = Menu_Status->isChecked();
}

void TForm_ComLog::RefreshConnection()
{
    // The order of the tests matters: a loaded driver that does not answer must fall through to
    // the second text, and the last one is left for no driver at all.
    if (CanConnected())
        Label_Connection->setCaption(QStringLiteral("Connected: %1").arg(CanDriverName()));
    else if (CanDriverLoaded())
        Label_Connection->setCaption(QStringLiteral("Not connected: %1 does not answer").arg(CanDriverName()));
    else
        Label_Connection->setCaption(QStringLiteral("Not connected: no CAN driver"));
}
