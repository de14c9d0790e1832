#pragma once
// Where a point's replacement template comes from: the registered processing
// data and image, or the current ones. The caller reads the group's index
// after OK.

#include "platform/vcl/Forms.h"

class TButton;
class TRadioGroup;

class TFormSelectTemplateSource : public TForm
{
    Q_OBJECT
public:
    explicit TFormSelectTemplateSource(QWidget* parent = nullptr);
    ~TFormSelectTemplateSource() override;

    TRadioGroup* RadioGroupSource;
    TButton* BtnOK;
    TButton* BtnCancel;

    void BtnOKClick(QObject* Sender);
    // The source chosen ("RadioGroupSource": 0 the registered process data
    // and image, 1 the current ones).
    [[nodiscard]] int Source() const;
    void BtnCancelClick(QObject* Sender);
};

extern TFormSelectTemplateSource* FormSelectTemplateSource;
