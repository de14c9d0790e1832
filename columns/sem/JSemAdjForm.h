#pragma once
// The SEM-2 Optics Controller window. So far it only holds the column's data
// (`JSEMData`, created when the option "JSEM" is installed), which the
// beam conditions and the screen manager reach through `FormJSemAdj`; its
// controls come with the column adjustment windows.

#include <memory>

#include "columns/sem/JSEMData.h"
#include "platform/vcl/Forms.h"

class TFormJSemAdj : public TForm
{
    Q_OBJECT
public:
    explicit TFormJSemAdj(QWidget* parent = nullptr);
    ~TFormJSemAdj() override;

    std::unique_ptr<TJSEMData> JSEMData;

    // Takes the column's present values into the data before the first
    // "Extra" condition.
    void ReadColumn();

    void FormCreate(QObject* Sender) override;
};

extern TFormJSemAdj* FormJSemAdj;
