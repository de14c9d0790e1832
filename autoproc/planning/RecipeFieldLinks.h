#pragma once
// The planning window's controls tied to the fields of the recipe its data
// source shows (the recipe table, or the working copy while a recipe is
// edited): each control shows its field of the current record and writes it
// when the operator or the program changes the control. It follows the data
// source: a switch of its table, a move of its cursor or a posted change
// shows the record again.

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class Table;
class TableModel;
class TCheckBox;
class TComboBox;
class TEdit;

class RecipeFieldLinks : public QObject
{
    Q_OBJECT
public:
    explicit RecipeFieldLinks(QObject* parent = nullptr);

    void SetSource(TableModel* source);
    [[nodiscard]] Table* RecipeTable() const;

    // An edit of a text or number field; floats shown with the format
    // ("%8.3f") when given. A text that is not a number is not written.
    void Bind(TEdit* edit, const char* field, const char* floatFormat = nullptr);
    // A check box of a boolean field (null shows unchecked).
    void Bind(TCheckBox* box, const char* field);
    // A drop-down list storing the chosen text (numbers for number fields).
    void Bind(TComboBox* combo, const char* field);
    // Binds a control to another field (a condition list switched between
    // the ion-beam and the electron-beam field).
    void Rebind(QWidget* control, const char* field);
    [[nodiscard]] QString FieldOf(const QWidget* control) const;
    // The values a bound number edit takes: lo to hi (whole numbers for an
    // integer field), under the caption the operator knows it by. A text
    // outside is never written; CheckValue says why.
    void SetRange(TEdit* edit, const QString& caption, double lo, double hi);
    // False, with the message naming the caption, the text and the range,
    // when the edit holds a text its field does not take.
    [[nodiscard]] bool CheckValue(const TEdit* edit, QString& message) const;
    // The ranged edits, in the order they were given a range.
    [[nodiscard]] std::vector<TEdit*> RangedEdits() const;

    // Every control from the current record.
    void Refresh();
    // The control's value into its field of the current record (posted
    // unless the record was already being edited by the caller).
    void Write(QWidget* control);

private:
    struct Link {
        QPointer<QWidget> control;
        QString field;
        const char* floatFormat = nullptr;
        int kind = 0; // 0 edit, 1 check box, 2 list
        QString caption; // set with a range
        double lo = 0.0;
        double hi = 0.0;
    };
    [[nodiscard]] const Link* find(const QWidget* control) const;
    Link* find(const QWidget* control);
    void show(Link& link, Table& t);

    TableModel* source_ = nullptr;
    std::vector<Link> links_;
    bool refreshing_ = false;
    std::vector<QMetaObject::Connection> connections_;
};
