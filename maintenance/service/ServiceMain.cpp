#include "maintenance/service/ServiceMain.h"

#include <QLabel>

#include "columns/asem/ZSemAdjForm.h"
#include "foundation/config/Option.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/KyrCom.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "shell/KyrMainForm.h"

TForm_Service* Form_Service = nullptr;

TForm_Service::TForm_Service(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("Form_Service"));
    setWindowTitle(QStringLiteral("Service"));
    resize(640, 200);
    StgCtrlDataUpdate = new TKyrBtn(this);
    StgCtrlDataUpdate->setObjectName(QStringLiteral("StgCtrlDataUpdate"));
    StgCtrlDataUpdate->setCaption(QStringLiteral("Read Stage Data"));
    StgCtrlDataUpdate->setGeometry(16, 16, 160, 40);
    StgCtrlDataUpdate->OnClick = [this](QObject* sender) { StgCtrlDataUpdateClick(sender); };
    LabelStageData = new QLabel(this);
    LabelStageData->setObjectName(QStringLiteral("LabelStageData"));
    LabelStageData->setGeometry(16, 70, 600, 110);
    LabelStageData->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TForm_Service::~TForm_Service() = default;

void TForm_Service::FormCreate(QObject*)
{
    // The A-type column's window lives for the run like the other windows
    // the main block makes, and goes with them at the end.
    if (Form_KyrMain && Form_KyrMain->Option && Form_KyrMain->Option->IsOption(QStringLiteral("ASEM")) && !FormZSemAdj)
        CreateForm(FormZSemAdj);
}

TKyrCom& TForm_Service::link()
{
    if (link_)
        return *link_;
    if (!ownLink_)
        ownLink_ = std::make_unique<TKyrCom>();
    return *ownLink_;
}

void TForm_Service::StgCtrlDataUpdateClick(QObject*)
{
    try {
        float x = 0, y = 0, z = 0, t = 0, r = 0;
        link().GetStagePosition(x, y, z, t, r);
        QString text = Format(QStringLiteral("Position: %10.0f %10.0f %10.0f %10.0f %10.0f"), { x, y, z, t, r });
        for (const auto& [name, parameter] : { std::pair { "Lower", 4 }, std::pair { "Upper", 5 } }) {
            text += Format(QStringLiteral("\n%s:   "), { name });
            for (uint8_t axis = 0; axis < 5; ++axis) {
                double value = 0.0;
                link().StageParam(4, axis, value, parameter, 0);
                text += Format(QStringLiteral(" %10.0f"), { value });
            }
        }
        LabelStageData->setText(text);
    } catch (const Exception& e) {
        LabelStageData->setText(e.text);
    }
}
