/*
 * Gives the controls of an operator strip their places, captions and hints. The buttons and boxes
 * exist beforehand; the panels and some of the groups are made here, and MoveInto then carries
 * each control into its container. A container therefore has to be made before anything is moved
 * into it, since MoveInto does nothing without a parent. The containers that are stored in the
 * tools object remain reachable there after the layout.
 */
#include "shell/strips/StripLayout.h"

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/EnsureChild.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/StdCtrls.h"
#include "foundation/windows/ScreenTools.h"

namespace striplayout
{
namespace
{
// A button the strip does not have is passed over, which matches MoveInto.
void name(TSpeedButton* b, const char* text, const char* hint)
{
    if (!b)
        return;
    b->setText(QLatin1String(text));
    b->setToolTip(QLatin1String(hint));
}
} // namespace

void MoveInto(QWidget* control, QWidget* parent, const QRect& bounds)
{
    if (!control || !parent)
        return;
    // Qt hides a widget when it gets a new parent, so the state is noted first and restored at the
    // end. isHidden() is asked because isVisible() is also false for a control whose window is not
    // shown yet, and such a control would then stay hidden for good.
    const bool visible = !control->isHidden();
    control->setParent(parent);
    control->setGeometry(bounds);
    control->setVisible(visible);
}

// Needs the beam buttons, the condition groups, the zoom box and the five speed buttons to exist:
// MoveInto accepts null, but their captions and properties are set without a check.
void LayOutScanControl(TScreenTools& tools, QWidget* window, int top)
{
    tools.Panel_ScanCotrol = MakeControl<TPanel>(window, "Panel_ScanCotrol", QRect(0, top, kStripWidth, kScanControlHeight));
    // The two panels fill the control exactly: 170 for the conditions and 160 for the tools below
    // make kScanControlHeight, 330. A change to one height needs the others changed too.
    tools.Panel_ImageCond = MakeControl<TPanel>(tools.Panel_ScanCotrol, "Panel_ImageCond", QRect(0, 0, kStripWidth, 170));
    MoveInto(tools.KyrBtn_FIB, tools.Panel_ImageCond, QRect(4, 4, 118, 30));
    MoveInto(tools.KyrBtn_EB, tools.Panel_ImageCond, QRect(126, 4, 118, 30));
    tools.KyrBtn_FIB->setCaption(QStringLiteral("FIB"));
    tools.KyrBtn_FIB->setToolTip(QStringLiteral("Ion Beam"));
    tools.KyrBtn_EB->setCaption(QStringLiteral("SEM"));
    tools.KyrBtn_EB->setToolTip(QStringLiteral("Electron Beam"));
    MoveInto(tools.KyrBtn_WideView, tools.Panel_ImageCond, QRect(126, 136, 118, 30));
    // The three groups lie on the same place, so no more than one should be visible at a time.
    // MoveInto keeps each one's hidden state, and the choice is made elsewhere, as in
    // ApplyOptionLayout.
    for (TGroupBox* group : { tools.GroupBoxBeamConditionForSIM, tools.GroupBoxBeamConditionForSEM,
             tools.KyrGrBox_BeamCondASEM }) {
        MoveInto(group, tools.Panel_ImageCond, QRect(4, 36, 241, 100));
        group->setCaption(QStringLiteral("Beam Condition"));
    }
    // The SEM groups' own controls come later (SemGroupLayout.h).

    tools.Panel_ImageTool = MakeControl<TPanel>(tools.Panel_ScanCotrol, "Panel_ImageTool", QRect(0, 170, kStripWidth, 160));
    MoveInto(tools.SPB_Eye, tools.Panel_ImageTool, QRect(4, 4, 64, 64));
    name(tools.SPB_Eye, "Scan", "Scan Start/Stop");
    MoveInto(tools.SPB_MagUp, tools.Panel_ImageTool, QRect(72, 4, 48, 31));
    MoveInto(tools.SPB_Magdown, tools.Panel_ImageTool, QRect(72, 37, 48, 31));
    name(tools.SPB_MagUp, "+", "Zoom In");
    name(tools.SPB_Magdown, "-", "Zoom Out");
    tools.GroupBox_ImageScale = MakeControl<TGroupBox>(tools.Panel_ImageTool, "GroupBox_ImageScale", QRect(124, 0, 121, 68));
    tools.GroupBox_ImageScale->setCaption(QStringLiteral("Image Scale"));
    MoveInto(tools.CbBox_Mag, tools.GroupBox_ImageScale, QRect(6, 26, 109, 30));
    tools.CbBox_Mag->setToolTip(QStringLiteral("Window Size"));
    // A drop-down list lets the user pick an entry but not type one.
    tools.CbBox_Mag->setStyle(TComboBoxStyle::csDropDownList);
    tools.GroupBox_ScanSpeed = MakeControl<TGroupBox>(tools.Panel_ImageTool, "GroupBox_ScanSpeed", QRect(4, 72, 241, 64));
    tools.GroupBox_ScanSpeed->setCaption(QStringLiteral("Scan Speed"));
    // The buttons start at 8, 54, 100, 146 and 192; the last ends at 234, inside the group's 241.
    // Index 0 carries the caption 1. The common group index makes them exclude each other.
    for (int i = 0; i < 5; ++i) {
        MoveInto(tools.SpeedButton(i), tools.GroupBox_ScanSpeed, QRect(8 + i * 46, 24, 42, 32));
        tools.SpeedButton(i)->setText(QString::number(i + 1));
        tools.SpeedButton(i)->setGroupIndex(4);
    }
}

void LayOutImagePage(TScreenTools& tools, QWidget* page)
{
    // Two rows of on/off tools; the third place of the second row is the
    // reduced scan's.
    const QRect cell(0, 0, 56, 36);
    // Places are 58 apart across and 38 down. Column 2 of row 1 comes to 120, 42, which is the
    // corner of kReduceScanBounds, so a change of the grid has to be carried over there.
    const auto at = [&](int column, int row) { return cell.translated(4 + column * 58, 4 + row * 38); };
    MoveInto(tools.SPB_SpotSelect, page, at(0, 0));
    name(tools.SPB_SpotSelect, "Spot", "Spot Beam");
    MoveInto(tools.SPB_MovingAVG, page, at(1, 0));
    name(tools.SPB_MovingAVG, "AVG", "Moving Average");
    MoveInto(tools.SPB_ACB, page, at(2, 0));
    name(tools.SPB_ACB, "ACB", "Auto Contrast Brightness");
    MoveInto(tools.SPB_PhotoScanA, page, at(3, 0));
    name(tools.SPB_PhotoScanA, "Photo", "Photo Scan");
    MoveInto(tools.SPB_AF, page, at(0, 1));
    name(tools.SPB_AF, "AF", "Auto Focus");
    MoveInto(tools.SPB_EShower, page, at(1, 1));
    name(tools.SPB_EShower, "CN", "Charge Neutralizer");
    // The mouse action on its panel and the scan rotation in its group on
    // its panel: the gates of the image controls enable and disable each
    // panel whole.
    auto* mousePanel = MakeControl<TPanel>(page, "PnlMouseAct", QRect(4, 82, 232, 150));
    mousePanel->setBevelOuter(TPanelBevel::bvNone);
    MoveInto(tools.RdGroup_MouseAction, mousePanel, QRect(0, 0, 232, 150));
    tools.RdGroup_MouseAction->setCaption(QStringLiteral("Mouse Action"));
    auto* rotationPanel = MakeControl<TPanel>(page, "Panel_RotTiltCorrect", QRect(4, 234, 232, 56));
    rotationPanel->setBevelOuter(TPanelBevel::bvNone);
    auto* rotation = MakeControl<TGroupBox>(rotationPanel, "GroupBoxScanRot", QRect(0, 0, 232, 56));
    rotation->setCaption(QStringLiteral("Scan Rotation"));
    MoveInto(tools.BtnScanRot, rotation, QRect(6, 20, 56, 30));
    if (tools.BtnScanRot)
        tools.BtnScanRot->setText(QStringLiteral("ON"));
    MoveInto(tools.CbBox_ScanRotAngle, rotation, QRect(66, 20, 110, 30));
    MoveInto(tools.UpDown_ScanRot, rotation, QRect(178, 20, 20, 30));
}

void UseApplicationButtonFont(QWidget* panel)
{
    if (!panel)
        return;
    // The font is set on the panel, and child buttons without a font of their own take it over.
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    SetFontSize(font, 7);
    panel->setFont(font);
}
} // namespace striplayout
