#pragma once
// What the tests of the process-data dialog and the advanced properties
// share: the program editors' fixture (screen manager, gas lists, view
// double) with the view's timing of an area, its area number edit, and both
// dialogs made as the program makes them.

#include <functional>
#include <vector>

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "foundation/controls/NumEdit.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "processing/AdvancedProcPropertyDlg.h"
#include "processing/ProcDataDlg.h"
#include "processing/tests/AreaTestHelpers.h"
#include "processing/tests/ProgramEditorFixture.h"

namespace procdatadlgfixture
{

class ProcDataDlgTest : public programeditorfixture::ProgramEditorTest
{
protected:
    void SetUp() override
    {
        ProgramEditorTest::SetUp();
        ProcessViewAccess a = GetProcessViewAccess();
        // The view's timing: one frame lasts 1 ms per place of the area's
        // condition in the ion list for a 5 um wide area, in proportion to
        // the width; an area without dose or width has no scans.
        a.CalcAreaScanCount = [this](int i) {
            ++scanCounts;
            TKYRProcData& d = *view->area.KYRProc()->GetItem(i);
            const int place = fib().GetConditionNames().indexOf(d.Param.ScanCondName) + 1;
            const double frame = 1000.0 * place * d.Param.Width / 5.0;
            d.SetTotalCount(d.Param.Dose > 0 && d.Param.Width > 0 ? 10 : 0);
            d.FrameWaitOn = d.Param.FrameTimeCtrl && frame < d.Param.MinFrameTime;
            d.FrameWait = d.FrameWaitOn ? d.Param.MinFrameTime - frame : 0.0;
        };
        a.ShowAreaInfo = [this](int i) { shownInfo.push_back(i); };
        a.UpdateTotalTime = [this] { ++totalTimes; };
        a.ProcessID = [this] { return &viewNumber; };
        a.PixelsToUm = [](double steps) { return steps / 64.0; };
        SetProcessViewAccess(std::move(a));
        viewNumber.setMaxValue(999);
        CreateForm(KYRPropertyDlg_ProcessData);
        CreateForm(AdvancedProcPropertyDlg);
        logIn(2);
        testenv::dialogs().clear();
    }

    static TKYRPropertyDlg_ProcessData& dlg() { return *KYRPropertyDlg_ProcessData; }
    static TAdvancedProcPropertyDlg& adv() { return *AdvancedProcPropertyDlg; }
    static void logIn(uint8_t level)
    {
        KyrSysInfo->LoggedIn = true;
        KyrSysInfo->UserLevel = level;
    }
    TKYRProc& areas() const { return *view->area.KYRProc(); }
    TKYRProcData& area(int i) const { return *areas().GetItem(i); }

    // An enabled area of Si, 5 x 4 um, 1 um deep by depth, the first ion
    // condition; edit changes the record before it goes to the area.
    int addArea(uint8_t kind, const std::function<void(TProcParam&)>& edit = {})
    {
        areas().Add();
        const int i = areas().Count() - 1;
        TProcParam p;
        p.Kind = kind;
        p.Width = 5.0;
        p.Height = 4.0;
        p.Material = QStringLiteral("Si");
        p.DepoGas = QStringLiteral("C");
        p.Setting = QStringLiteral("Fine");
        p.Depth = 1.0;
        p.Dose = 4.0;
        p.Dwell = 1.0;
        p.Enable = true;
        p.ArrayNumX = 1;
        p.ArrayNumY = 1;
        p.ScanCondName = fib().GetConditionNames().value(0);
        if (edit)
            edit(p);
        view->area.SetProcParam(i, p);
        return i;
    }
    // The dialog shown afresh for the area.
    TKYRPropertyDlg_ProcessData& showFor(int i)
    {
        view->area.CurrentIndex = i;
        dlg().hide();
        dlg().Show();
        return dlg();
    }
    // A value typed into a numeric edit, not yet taken.
    static void type(TNumEdit* edit, const QString& text)
    {
        edit->setText(text);
        edit->setModified(true);
    }
    // An item chosen by the operator.
    static void choose(TComboBox* box, int index)
    {
        box->setItemIndex(index);
        if (box->OnChange)
            box->OnChange(box);
    }
    // A two-point vector pattern file.
    static QString vectorFile(const QString& name)
    {
        return testenv::writeFile(QStringLiteral("Bitmap/") + name, TwoPointVectorBytes());
    }
    // Draws one item of a list as its delegate does, unselected.
    static QImage renderItem(TComboBox* box, int row)
    {
        QImage image(160, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette = box->view()->palette();
        option.font = box->view()->font();
        box->view()->itemDelegate()->paint(&painter, option, box->model()->index(row, 0));
        return image;
    }
    static bool hasColour(const QImage& image, QRgb colour)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour)
                    return true;
        return false;
    }

    TSpinEdit viewNumber;
    int scanCounts = 0;
    std::vector<int> shownInfo;
    int totalTimes = 0;
};

} // namespace procdatadlgfixture
