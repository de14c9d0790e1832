#pragma once
// "Alignment Points": wafer positions (mm) kept in the table "AlignPoints" of
// the database "KyrDataBase", edited in a grid while "Edit" is down. The
// linkage window adds them as review points after a point list it reads.

#include <memory>

#include "platform/vcl/Forms.h"

class QTableView;
class Table;
class TableModel;
class TButton;
class TSpeedButton;

class TFormEditAlignPoints : public TForm
{
    Q_OBJECT
public:
    explicit TFormEditAlignPoints(QWidget* parent = nullptr);
    ~TFormEditAlignPoints() override;

    std::unique_ptr<Table> TableAlignPoints;
    QTableView* DBGridAlignPoints;
    TSpeedButton* BtnEdit;
    TButton* BtnAdd;
    TButton* BtnDelete;

    void FormCreate(QObject* Sender) override;
    // Makes the table when it is missing and opens it; false (reported) when
    // it can be neither opened nor made.
    bool OpenTable();

    // 0 while the table is closed.
    [[nodiscard]] int GetPointCount() const;
    // Row i from 1; 0.0 outside 1..count or while the table is closed.
    [[nodiscard]] double GetPointX(int i) const;
    [[nodiscard]] double GetPointY(int i) const;

    void BtnEditClick(QObject* Sender);
    void BtnAddClick(QObject* Sender);
    void BtnDeleteClick(QObject* Sender);

private:
    [[nodiscard]] double pointField(int i, const QString& field) const;
    void deleteEmptyRows();
    std::unique_ptr<TableModel> model_;
};

extern TFormEditAlignPoints* FormEditAlignPoints;
