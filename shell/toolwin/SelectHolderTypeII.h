#pragma once
// The "Select Holder Type" dialog: the operator picks the loaded sample
// holder, and with it that holder's stage-limit set, from the maintenance
// window's holder table, or says that no holder is loaded. Results: 1 OK
// (the holder's limits were handed to the stage limits), 2 Cancel, 3 No
// Holder. OK is offered only while the holder table holds a holder, so a
// caller never switches on limits that were never set.

#include <cstdint>

#include "platform/vcl/Forms.h"

class QLabel;
class QTableView;
class TButton;
class TLabel;
class TPanel;

class TFormSelectHolderTypeII : public TForm
{
    Q_OBJECT
public:
    explicit TFormSelectHolderTypeII(QWidget* parent = nullptr);

    TLabel* KyrLabelMessage;
    QTableView* DBGridMultiStageLimit;
    TPanel* PanelHolderView;
    QLabel* DBImageHolderView;
    TButton* BtnOK;
    TButton* BtnAbort;
    TButton* BtnCancel;

    // Binds the grid and the picture to the maintenance window's holder
    // table; OK is enabled only when the table holds a holder.
    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    // The grid's current row becomes the maintenance window's selected
    // holder and its limits go to the stage limits; result 1 only then.
    void BtnOKClick(QObject* Sender);
    void BtnAbortClick(QObject* Sender);
    void BtnCancelClick(QObject* Sender);
    // The picture of the current row, stretched to the panel.
    void ShowHolderPicture();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

extern TFormSelectHolderTypeII* FormSelectHolderTypeII;

// Who asks for the holder, each with its own use of the result.
enum class THolderAsker : uint8_t {
    // The stage-limit button of the main window or the side panel: Cancel is
    // offered; OK enables the holder source, No Holder disables it, Cancel
    // leaves the limits alone.
    StageLimitButton,
    // The start-up screen after a load or a sub-chamber exchange: OK enables
    // the holder source, anything else disables all limits.
    Startup,
    // The stage limits reloading theirs: all limits off first; OK enables
    // the holder source, anything else leaves them off.
    LimitReload,
};

// Shows the dialog for the asker and applies its result to the stage
// limits; returns the dialog's result (2 when there is no dialog).
int SelectHolderFor(THolderAsker asker);
