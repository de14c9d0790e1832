#pragma once
// The automatic-processing window. So far it holds its start button, which
// other windows read (down while automatic processing runs) and release to
// stop it, and the names and numbers the measurement window files its
// results under; the recipes and the sequence come with automatic processing.

#include <cstdint>

#include <QString>

#include "platform/vcl/Forms.h"

class TKyrBtn;

class TFormAutoProc : public TForm
{
    Q_OBJECT
public:
    explicit TFormAutoProc(QWidget* parent = nullptr);

    TKyrBtn* KyrBtnStart;

    // Released: automatic processing stops. A press that starts no sequence
    // is released again.
    void KyrBtnStartClick(QObject* Sender);

    // The window's close button; the main window's application buttons run
    // its handler when another application takes screen 1.
    TKyrBtn* KyrBtnClose;
    void KyrBtnCloseClick(QObject* Sender);

    // What the measurement window files its results under. Outside a run of
    // a wafer-map recipe the die numbers are 0; without a recipe, point or
    // wafer information the folder and names are "None".
    [[nodiscard]] int32_t GetDieNoX() const;
    [[nodiscard]] int32_t GetDieNoY() const;
    [[nodiscard]] int32_t GetSubDieNoX() const;
    [[nodiscard]] int32_t GetSubDieNoY() const;
    [[nodiscard]] QString GetRecipeDataFolder() const;
    [[nodiscard]] QString GetPatternName() const;
    [[nodiscard]] QString GetRecipeName() const;
};

extern TFormAutoProc* FormAutoProc;
