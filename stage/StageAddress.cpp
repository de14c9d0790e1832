/*
 * Turns a typed stage address into a target in thousandths with a uniform display form, and
 * maintains the drop-down list of an address box. The parser touches no control. The list helpers
 * take a copy of the items, change it and set it back as a whole, since history and presets share
 * one list and differ by index alone.
 */
#include "stage/StageAddress.h"

#include <QLineEdit>

#include "foundation/numeric/CheckedNumber.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
constexpr int kHistoryItems = 5;
constexpr int kAddressItems = 10;
constexpr int kLongestAddress = 100;

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}
} // namespace

bool ParseStageAddressText(const QString& Text, QString& Display, float& Value, bool& IsAbsolute,
                           QString* ConversionError)
{
    if (ConversionError)
        ConversionError->clear();
    const QString text = Text.left(kLongestAddress).trimmed();
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (!isSign(first) && !first.isDigit())
        return false;
    IsAbsolute = true;
    QString number = text;
    // "--1" drops its first sign and parses "-1" as absolute; "-1" keeps its sign and is a
    // relative step of -1.
    if (isSign(first) && text.size() > 1 && isSign(text.at(1)))
        number = text.mid(1);
    else if (isSign(first))
        IsAbsolute = false;
    double v = 0.0;
    if (!TryStrToCheckedFloat(number, v, 1000.0)) {
        if (ConversionError)
            *ConversionError = FloatConversionError(number.trimmed());
        return false;
    }
    Value = static_cast<float>(v);
    const double shown = static_cast<double>(Value) / 1000.0;
    // An absolute -1 gets a second minus, "--1.000", since "-1.000" would be read back as
    // relative.
    if (IsAbsolute)
        Display = shown < 0 ? Format(QStringLiteral("-%-.3f"), { shown }) : Format(QStringLiteral("%-.3f"), { shown });
    else
        Display = shown < 0 ? Format(QStringLiteral("%-.3f"), { shown }) : Format(QStringLiteral("+%-.3f"), { shown });
    return true;
}

void UpdateAddressHistory(TComboBox* box, const QString& display)
{
    QStringList items = box->Items();
    const int i = static_cast<int>(items.indexOf(display));
    if (i >= 1 && i < kHistoryItems) {
        items.move(i, 0);
    } else if (i != 0) {
        // Dropping item 4 before inserting at 0 leaves items 5 and up at their index; a match
        // found there counts as new to the history.
        if (items.size() > kHistoryItems - 1)
            items.removeAt(kHistoryItems - 1);
        items.insert(0, display);
    }
    box->setItems(items);
    box->setItemIndex(0);
}

void FillAddressItems(TComboBox* box)
{
    QStringList items = box->Items();
    while (items.size() < kAddressItems)
        items << QString();
    box->setItems(items);
}

void ClearAddressBox(TComboBox* box)
{
    if (QLineEdit* edit = box->lineEdit())
        edit->setPlaceholderText(QStringLiteral("____.___"));
    box->setText(QString());
}
