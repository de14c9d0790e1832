#pragma once
// A grid's view of a table: one row per record in the table's current order
// (range and filter applied), one column per shown field. It follows the
// table by itself: opening, closing, re-ordering and changes reset it, and
// moving the table's cursor is announced so that the grid can mark the row.
// Editing a cell edits that record and posts it.

#include <QAbstractTableModel>
#include <QStringList>

class Table;

class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TableModel(Table* table = nullptr, QObject* parent = nullptr);
    ~TableModel() override;

    // A column title's role that gives the field's own name whatever the title.
    static constexpr int kFieldNameRole = Qt::UserRole;

    void SetTable(Table* table);
    [[nodiscard]] Table* GetTable() const { return table; }
    // The fields shown, in order; empty shows every field.
    void SetFieldNames(const QStringList& names);
    // Column titles; a field without one shows its name.
    void SetTitle(const QString& fieldName, const QString& title);
    void SetEditable(bool editable);

    // While controls are disabled (as the platform's DisableControls)
    // the table's changes are not shown (the views keep the row count they
    // were told): a file read into the table record by record would
    // otherwise lay the grid out again at each. Enabling shows the table as
    // it then stands, once. Calls nest.
    void DisableControls();
    void EnableControls();
    // Disables controls for a scope, or until Release.
    class ControlsDisabled
    {
    public:
        explicit ControlsDisabled(TableModel& model)
            : model_(&model)
        {
            model.DisableControls();
        }
        ~ControlsDisabled() { Release(); }
        ControlsDisabled(const ControlsDisabled&) = delete;
        ControlsDisabled& operator=(const ControlsDisabled&) = delete;
        void Release()
        {
            if (model_)
                model_->EnableControls();
            model_ = nullptr;
        }

    private:
        TableModel* model_;
    };

    // The table's current record as a row (-1 when there is none).
    [[nodiscard]] int CurrentRow() const;
    // Moves the table's cursor to a row (a click in the grid).
    void SetCurrentRow(int row);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);

private:
    void reset();
    [[nodiscard]] int fieldOf(int column) const;

    Table* table = nullptr;
    int listenerId = 0;
    QStringList fieldNames;
    QMap<QString, QString> titles;
    bool editable = false;
    int lastRow = -1;
    int disabled = 0; // DisableControls calls not yet enabled
    bool missed = false; // a change came while disabled
    int shownRows = 0; // the rows the views were last told of, while disabled
};
