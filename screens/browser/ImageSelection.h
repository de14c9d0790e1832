#pragma once
// The selection of the image-store browser: the record numbers the operator
// picked with clicks, Ctrl-clicks (toggle) and Shift-clicks (a range from the
// first entry, the anchor). Record numbers count from 1 in the table's order.

#include <QList>
#include <Qt>

struct ImageSelection {
    // The picked record numbers in the order taken; the first is the anchor.
    QList<int> Records;

    // A click on record `record` with the keys held. True when the clicked
    // image is to be shown; a Ctrl-click that removes a record keeps the
    // picture that was shown.
    bool Click(int record, Qt::KeyboardModifiers keys);
    void Clear() { Records.clear(); }
    [[nodiscard]] bool Contains(int record) const { return Records.contains(record); }
    [[nodiscard]] bool IsEmpty() const { return Records.isEmpty(); }
};
