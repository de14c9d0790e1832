#pragma once
// The maintenance application. So far it holds what the user-entry dialog
// needs of it: the table of users that the user administration keeps open.

#include "platform/vcl/Forms.h"

class Table;

class TMainteForm : public TForm
{
    Q_OBJECT
public:
    explicit TMainteForm(QWidget* parent = nullptr);

    // The users ("UserName", "Password", "UserLevel", ...), opened by the
    // user administration; nullptr while it is not open.
    Table* UserTable = nullptr;
};

extern TMainteForm* MainteForm;
