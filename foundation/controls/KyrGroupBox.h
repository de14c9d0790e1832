#pragma once
// A group box whose caption stands out in relief.

#include "platform/vcl/StdCtrls.h"

class TKyrGroupBox : public TGroupBox {
    Q_OBJECT
public:
    explicit TKyrGroupBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
