#pragma once
// "Setting Wafer Information": the lot and slot identifiers of the wafer in
// hand, each with a history of the last twelve entries, most recent first
// ("WaferLotID.db", "WaferSlotID.db"). OK hands them to the measure view.

#include <memory>

#include "platform/vcl/Forms.h"

class Table;
class TButton;
class TComboBox;
class TLabel;

class TFormSetWaferInfo : public TForm
{
    Q_OBJECT
public:
    static constexpr int kHistoryLength = 12;

    explicit TFormSetWaferInfo(QWidget* parent = nullptr);
    ~TFormSetWaferInfo() override;

    TLabel* LabelMessage;
    TComboBox* ComboLotID;
    TComboBox* ComboSlotID;
    TButton* BtnOK;
    TButton* BtnCancel;
    std::unique_ptr<Table> TableLotID;
    std::unique_ptr<Table> TableSlotID;

    // The value first; an equal entry (exact) goes, and the oldest when the
    // list is full. The list is rewritten in one transaction.
    static void AddHistory(Table& table, const QString& field, const QString& value);
    // The entries in table order into the combo; the first becomes its text.
    static void LoadHistory(Table& table, const QString& field, TComboBox& combo);
    // With the modal result OK, the OK action.
    void ApplyResult();
    void BtnOKClick(QObject* Sender);
    void BtnCancelClick(QObject* Sender);
    void FormShow(QObject* Sender) override;
};

extern TFormSetWaferInfo* FormSetWaferInfo;
