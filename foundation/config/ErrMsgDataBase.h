#pragma once
// The error-message store: the table "ErrorMessage" of the alias
// "KyrDataBase" with one text per hardware-error number 1 to 150. The program
// carries the 150 texts itself and makes the table equal to them at every
// start: a missing or unreadable table is built afresh (an unreadable file is
// kept aside, not overwritten), extra rows go, missing rows are added and a
// text changed by hand is set back.

#include <QStringList>

#include "platform/db/Table.h"

class TErrMsgDataBase : public Table
{
public:
    static constexpr int kMessageCount = 150;

    // Prepares the table; it is closed afterwards.
    TErrMsgDataBase();

    // The text of an error number; a single blank when there is no row, and
    // also (after telling the operator) when the stored text is empty.
    [[nodiscard]] QString GetMessage(int32_t number);
    // Sets the text of an existing row; a missing row stays missing.
    void SetMessage(int32_t number, const QString& text);

    // The built-in texts, index 0 holding number 1.
    [[nodiscard]] static const QStringList& BuiltInMessages();

    void Prepare();

private:
    void createAndFill();
    // Opens the table for a query when it is closed; closes it again after.
    class Session;
};
