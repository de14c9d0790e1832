/*
 * Applies one click to the selected records, testing Ctrl before Shift.
 */
#include "screens/browser/ImageSelection.h"

bool ImageSelection::Click(int record, Qt::KeyboardModifiers keys)
{
    if (keys.testFlag(Qt::ControlModifier)) {
        if (Records.removeOne(record))
            return false;
        Records.append(record);
        return true;
    }
    if (keys.testFlag(Qt::ShiftModifier)) {
        // With nothing selected the range starts at record 1.
        const int anchor = Records.isEmpty() ? 1 : Records.first();
        Records = { anchor };
        // Below the anchor the range still runs upwards: anchor 4 and a click on 2 give 4, 2, 3.
        if (record < anchor) {
            for (int r = record; r < anchor; ++r)
                Records.append(r);
        } else {
            for (int r = anchor + 1; r <= record; ++r)
                Records.append(r);
        }
        return true;
    }
    Records = { record };
    return true;
}
