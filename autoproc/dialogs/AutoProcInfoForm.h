#pragma once
// The strip along the top of the screen during automatic processing: the
// current recipe's matching adjustment and the batch and slot the run is
// filed under. It follows the auto execution window's recipe record.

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

    // The batch and slot labels, written by the wafer-information entry and
    // emptied by a run's start.
    void SetIdentifiers(const QString& lotID, const QString& slotID);
    void ClearIdentifiers() { SetIdentifiers(QString(), QString()); }
    // Reads the two adjustment values from the bound recipe record.
    void RefreshAdjustValues();

private:
    void bind(TableModel* source);
    void unbind();
    TableModel* source_ = nullptr;
    QList<QMetaObject::Connection> links_;
};

extern TFormAutoProcInfo* FormAutoProcInfo;
