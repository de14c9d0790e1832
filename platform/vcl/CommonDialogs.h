#pragma once
// The platform's colour and font dialogs. Execute shows the dialog
// modally through the dialog service, so tests answer it like any other
// modal window: the answerer's onModal gets the QColorDialog or QFontDialog,
// may choose a value on it and returns mrOk or mrCancel.

#include <QString>

#include "platform/vcl/Font.h"
#include "platform/vcl/Graphics.h"

class QWidget;

// Qt's colour dialog offers opaque colours only, as the program wants.
class TColorDialog
{
public:
    // The colour shown at the start and, after a confirmed Execute, the one chosen.
    TColor Color = clBlack;
    // The objectName of the dialog window while it is shown.
    QString Name = QStringLiteral("ColorDialog");

    // True when the operator confirmed a colour.
    [[nodiscard]] bool Execute(QWidget* parent = nullptr);
};

class TFontDialog
{
public:
    // The font shown at the start and, after a confirmed Execute, the one
    // chosen; the colour is kept, Qt's font dialog offers none.
    TFont Font;
    QString Name = QStringLiteral("FontDialog");

    [[nodiscard]] bool Execute(QWidget* parent = nullptr);
};
