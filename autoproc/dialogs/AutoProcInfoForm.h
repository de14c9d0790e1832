#pragma once
// The strip along the top of the screen during automatic processing: the
// current recipe's matching adjustment and the batch and slot the run is
// filed under. It follows the auto execution window's recipe record.

#include <QList>
#include <QPoint>
#include <QRect>

#include "platform/vcl/Forms.h"

class TKyrLabel;
class TLabel;
class TableModel;

class TFormAutoProcInfo : public TForm
{
    Q_OBJECT
public:
    explicit TFormAutoProcInfo(QWidget* parent = nullptr);
    ~TFormAutoProcInfo() override;

    TLabel* LabelAdjustCaption;
    TLabel* DBTextAdjustValX;
    TLabel* LabelAdjustComma;
    TLabel* DBTextAdjustValY;
    TLabel* LabelAdjustClose;
    TLabel* LabelLotCaption;
    TKyrLabel* KyrLabelLotID;
    TLabel* LabelSlotCaption;
    TKyrLabel* KyrLabelSlotID;

    void FormShow(QObject* Sender) override;
    void FormHide(QObject* Sender) override;
    // Shows the strip at its place in front of the windows shown, also when
    // it was shown already and lies under them; it is never made active, so
    // the window the operator works in keeps the keyboard.
    void Show();
    // Where a strip of this height stands on monitor 0 so that it covers no
    // strip window nor the application windows beside them: at the left of
    // the room the monitor leaves under the strips and the windows beside
    // them when it is tall enough;
    // otherwise along the monitor's top, from the right edge of a strip
    // window standing at its top left corner (from the corner itself when
    // none does), so that no strip's title lies under it.
    [[nodiscard]] static QPoint PlaceBeside(
        const QRect& monitor, const QList<QRect>& strips, int height, const QList<QRect>& others = {});

    // The batch and slot labels, written by the wafer-information entry and
    // emptied by a run's start.
    void SetIdentifiers(const QString& lotID, const QString& slotID);
    void ClearIdentifiers() { SetIdentifiers(QString(), QString()); }
    // Reads the two adjustment values from the bound recipe record.
    void RefreshAdjustValues();

private:
    void placeInFreeRoom();
    void bind(TableModel* source);
    void unbind();
    TableModel* source_ = nullptr;
    QList<QMetaObject::Connection> links_;
};

extern TFormAutoProcInfo* FormAutoProcInfo;
