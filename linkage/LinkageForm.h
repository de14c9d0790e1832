#pragma once
// The wafer-linkage window. So far it holds only its read-data button, beside
// which the conversion progress window places itself.

#include "platform/vcl/Forms.h"

class TKyrBtn;

class TFormLinkageApp : public TForm
{
    Q_OBJECT
public:
    explicit TFormLinkageApp(QWidget* parent = nullptr);

    TKyrBtn* BtnReadData;
};

extern TFormLinkageApp* FormLinkageApp;
