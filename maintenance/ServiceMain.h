#pragma once
// The service window. So far it holds its "Read Stage Data" button, which
// refreshes the stage data it shows: the stage position and the software
// limits the controller holds. The stage limits press it while they wait for
// the controller to confirm new limits.

#include <memory>

#include "platform/vcl/Forms.h"

class QLabel;
class TKyrBtn;
class TKyrCom;

class TForm_Service : public TForm
{
    Q_OBJECT
public:
    explicit TForm_Service(QWidget* parent = nullptr);
    ~TForm_Service() override;

    TKyrBtn* StgCtrlDataUpdate;
    QLabel* LabelStageData;

    // Reads the stage position and the ten limits into LabelStageData; a
    // failing link leaves its message there instead.
    void StgCtrlDataUpdateClick(QObject* Sender);

    // The link the window reads through; one of its own until one is set.
    void SetLink(TKyrCom* link) { link_ = link; }

private:
    TKyrCom& link();
    TKyrCom* link_ = nullptr;
    std::unique_ptr<TKyrCom> ownLink_;
};

extern TForm_Service* Form_Service;
