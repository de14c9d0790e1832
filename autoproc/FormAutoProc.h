#pragma once
// The automatic-processing window. So far it holds its start button, which
// other windows read (down while automatic processing runs) and release to
// stop it; the recipes and the sequence come with automatic processing.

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
};

extern TFormAutoProc* FormAutoProc;
