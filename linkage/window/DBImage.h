#pragma once
// A picture field of a table's current record, drawn stretched over the
// control. Bound with follow, it shows the field of whichever record becomes
// current; otherwise its owner refreshes it.

#include <functional>

#include <QImage>
#include <QString>
#include <QWidget>

class Table;

class TDBImage : public QWidget
{
    Q_OBJECT
public:
    explicit TDBImage(QWidget* parent = nullptr);
    // Unbinds: a followed table must outlive the binding.
    ~TDBImage() override;

    // The table and its field; nullptr unbinds.
    void SetDataField(Table* table, const QString& fieldName, bool follow);
    [[nodiscard]] Table* DataTable() const { return table_; }
    [[nodiscard]] const QString& DataField() const { return field_; }
    // Another field of the same table, shown at once.
    void SetDataFieldName(const QString& fieldName);
    // The field of the current record is read again when next drawn or
    // asked for (a record walk reads no pictures): nothing when the table is
    // closed or empty, the field is missing or its bytes are no picture.
    void Refresh();
    [[nodiscard]] const QImage& Picture();

    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void unbind();
    void load();
    Table* table_ = nullptr;
    bool stale_ = false;
    QString field_;
    int listener_ = -1;
    QImage picture_;
};
