#pragma once
// Named parameters in a small two-field table ("DataName", "Param"): the
// maintenance window keeps the CPD detector parameters in "CPDpara.db" and the
// SEID detector parameters in "SEIDpara.db" with it, both on "KyrDataBase".

#include <memory>

#include <QObject>
#include <QString>
#include <QVariant>

class Table;

class TParamHandle : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString tableName READ GetTableName WRITE SetTableName)
    Q_PROPERTY(QString dataBaseName READ GetDataBaseName WRITE SetDataBaseName)
public:
    explicit TParamHandle(QObject* owner = nullptr);
    ~TParamHandle() override;

    void SetTableName(const QString& name);
    [[nodiscard]] QString GetTableName() const;
    void SetDataBaseName(const QString& name);
    [[nodiscard]] QString GetDataBaseName() const;

    void Open();
    void Close();
    // True when the table is open afterwards; a missing table is created
    // when the operator agrees.
    bool OpenTable();
    [[nodiscard]] bool Opened() const { return FOpened; }
    // The "Param" of the row with that "DataName"; null when there is none;
    // unassigned (an invalid QVariant) while not opened.
    [[nodiscard]] QVariant GetParam(const QString& dataName);
    // Writes one parameter: the value as text, or the number in scientific
    // notation when the value is the empty text. Ignored while not opened.
    void SetParam(const QString& dataName, const QVariant& value, double number);

    // The name and text of the parameter written last.
    [[nodiscard]] QString LastDataName() const { return FLastDataName; }
    [[nodiscard]] QString LastValue() const { return FLastValue; }

    // "2.500000000000000E+0": one digit, fifteen decimals, the exponent with its sign.
    [[nodiscard]] static QString ScientificText(double number);

private:
    std::unique_ptr<Table> FTable;
    QString FDataBaseName;
    QString FTableName;
    QString FLastDataName;
    bool FOpened = false;
    QString FLastValue;
};
