// The main window's strip: the areas of the window make their controls where
// they need them; this puts them in the strip's panels, the same way the
// side panel's are, once all are made.

#include <QCheckBox>

#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrGroupBox.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/StripLayout.h"

namespace
{
constexpr int kStripWidth = 256;
constexpr int kAppSelectBottom = 170;
constexpr int kImageSaveHeight = 56;
constexpr int kMultiOpHeight = 444;
} // namespace

void TForm_KyrMain::LayOutStrip()
{
    // The application buttons under the title and clock, not behind them.
    if (Panel_AppSelect && Panel_Version) {
        const int titleBottom = Panel_Version->geometry().bottom() + 1;
        Panel_AppSelect->setGeometry(0, titleBottom, kStripWidth, kAppSelectBottom - titleBottom);
        for (auto* b : Panel_AppSelect->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            b->move(b->x(), b->y() - titleBottom);
    }
    const int scanTop = kAppSelectBottom;
    striplayout::LayOutScanControl(*this, this, scanTop);

    const int saveTop = scanTop + striplayout::kScanControlHeight;
    if (Panel_ImageSave)
        Panel_ImageSave->setGeometry(0, saveTop, kStripWidth, kImageSaveHeight);

    const int pagesTop = saveTop + kImageSaveHeight;
    Panel_MultiOp = new TPanel(this);
    Panel_MultiOp->setObjectName(QStringLiteral("Panel_MultiOp"));
    Panel_MultiOp->setGeometry(0, pagesTop, kStripWidth, kMultiOpHeight);
    striplayout::MoveInto(PageCtrl_MultiOp, Panel_MultiOp, QRect(2, 2, kStripWidth - 4, kMultiOpHeight - 4));

    striplayout::LayOutImagePage(*this, Sheet_ImageCtrl);
    CreateReduceScanButton(Sheet_ImageCtrl);

    // The detector group at the foot of the Image page, its three buttons
    // within the page's width.
    const QRect detector = striplayout::kDetectorBounds;
    striplayout::MoveInto(PnlDetector, Sheet_ImageCtrl, detector);
    if (KyrGroupBoxDetector) {
        KyrGroupBoxDetector->setGeometry(0, 0, detector.width(), detector.height());
        int left = 6;
        for (TSpeedButton* b : { BtnDetecElec, BtnDetecIon, BtnDetecCam }) {
            if (b && b->parentWidget() == KyrGroupBoxDetector)
                b->setGeometry(left, 20, 72, 28);
            left += 76;
        }
    }

    // The Status page from the top: the lamps, the stage position, the stage
    // groups in one row in the page's smaller caption font, and the display
    // switches in four rows of two.
    if (Sheet_Status && GroupBoxStageSearch) {
        QFont small = Sheet_Status->font();
        small.setPixelSize(12);
        const int width = (kStripWidth - 10) / 3;
        int left = 2;
        for (TGroupBox* g : { GroupBoxStageSearch, GroupBoxStageCtrl, GroupBoxStageLimitCtrl }) {
            g->setFont(small);
            g->setGeometry(left, 248, width - 2, 38);
            left += width;
        }
        for (TButton* b : { BtnOpenStageSearch, BtnOpenStgCtrl, BtnOpenStgLimitCtrl })
            b->setGeometry(4, 15, b->parentWidget()->width() - 8, 20);
    }
    if (GpBox_DispInfo && Sheet_Status) {
        striplayout::MoveInto(GpBox_DispInfo, Sheet_Status, QRect(2, 288, kStripWidth - 12, 118));
        int i = 0;
        for (auto* box : GpBox_DispInfo->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
            box->setGeometry(box->x(), 20 + (i / 2) * 24, 112, box->height());
            ++i;
        }
    }
    striplayout::MoveInto(KyrLabelStageLimitInfo, this, QRect(4, pagesTop + kMultiOpHeight + 2, 200, 20));
}
