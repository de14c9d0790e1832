// The three corrections that decide where the linkage window drives the
// stage besides the alignment: the wafer information the operator edits,
// the position offset taught after alignment and the slant offset of the
// die grid measured from the fine alignment.

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include <QAbstractItemView>
#include <QEvent>
#include <QLoggingCategory>

#include "foundation/config/WaferAlignValues.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/link/InstrumentLink.h"
#include "foundation/link/KyrCom.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/AutoProcWindow.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "linkage/align/AlignSequence.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "linkage/window/LinkageForm.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/KeyPress.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/StageTarget.h"

// Lets the operator edit the wafer information and teach two corrections on top of the alignment.
// The Edit button works in two steps: pressing it takes a snapshot and enables the fields,
// releasing it compares, applies and offers to save. The Adjust button likewise notes the stage
// position at the press and turns the travel since then into the position offset, which lives in
// StageLink. The slant offset is the angle between the fine and the coarse fit; it is stored in
// the wafer information record, and ApplySlantOffset turns stage targets by it or by the
// automatic-processing value.
Q_LOGGING_CATEGORY(lcLinkageWaferEdit, "kyr.linkage.waferedit")

namespace
{
// The system colour of hint texts, which the combos take while closed.
constexpr TColor kInfoTextColor = clSystemColor | 23;
// A wafer size outside these is no wafer the stage takes.
constexpr double kMinWaferSize = 50.0;
constexpr double kMaxWaferSize = 300.0;
// A length that moves by less than a micrometre has not changed.
constexpr double kLengthStep = 0.001;
// Rounding of a difference of two "%10.5f" texts must not hide a step of 0.001.
constexpr double kCompareSlack = 1e-9;

// Compares in micrometres: 12.345 to 12.346 counts as changed even if the difference comes out a
// hair below 0.001, while a step of 0.0009 gives 0.9 and does not.
bool lengthChanged(double before, double now)
{
    return std::fabs(now - before) * 1000.0 >= 1.0 - kCompareSlack;
}

// The angle (degrees) of the wafer's X axis on the stage: wafer (0, 0) and
// (100, 0) through the link.
bool linkAngle(TStageLinkNew& link, double& angle)
{
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    if (!link.WaferToStage(0.0, 0.0, x0, y0) || !link.WaferToStage(100.0, 0.0, x1, y1))
        return false;
    // Taking the difference removes a shift common to both points and leaves the direction. Points
    // (10, 5) and (110, 6) give atan(0.01), about 0.573 degrees. Equal X is caught before the
    // division and taken as 90; otherwise atan stays between -90 and 90, so opposite directions
    // give the same angle.
    const double dx = x1 - x0;
    angle = dx == 0.0 ? 90.0 : std::atan((y1 - y0) / dx) * 180.0 / std::numbers::pi;
    return std::isfinite(angle);
}

// Follows a combo's list: shown, the combo takes the open colours; hidden, the closed ones.
class ComboListWatcher : public QObject
{
public:
    ComboListWatcher(TComboBox* combo, std::function<void(bool)> changed)
        : QObject(combo)
        , changed_(std::move(changed))
    {
        // The drop-down list sits in a popup window of its own, so the Show and Hide events to
        // follow are those of view()->window(), not of the combo.
        combo->view()->window()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            changed_(event->type() == QEvent::Show);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> changed_;
};

// The current record of the wafer-information store, or null when there is none.
Table* waferInfoRecord()
{
    if (!FormWaferInfo || !FormWaferInfo->TableWaferInfo)
        return nullptr;
    Table& t = *FormWaferInfo->TableWaferInfo;
    // A non-null result promises an open table with a record and a SlantOffset field, so callers
    // use FieldByName for that field without a test. UseSlantOffset is not part of the promise.
    if (!t.Active() || t.IsEmpty() || !t.FindField(QStringLiteral("SlantOffset")))
        return nullptr;
    return &t;
}
} // namespace

void TFormLinkageApp::createWaferEditControls()
{
    const auto button = [](QWidget* parent, const char* name, const char* caption, QRect at, int group) {
        auto* b = new TKyrBtn(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(QString::fromLatin1(caption));
        b->setGeometry(at);
        b->setGroupIndex(group);
        // Edit and Adjust each have a group of their own, 42 and 43, and with all-up allowed they
        // act as switches that a second click releases; Clear has group 0 and is a plain push
        // button. The click handlers of the two switches rely on this when they read Down.
        b->setAllowAllUp(group != 0);
        return b;
    };
    KyrBtnEditWaferInfo = button(GroupWaferInfo, "KyrBtnEditWaferInfo", "Edit", { 420, 20, 80, 28 }, 42);
    KyrBtnEditWaferInfo->OnClick = [this](QObject* s) { KyrBtnEditWaferInfoClick(s); };
    QWidget* offsetGroup = findChild<QWidget*>(QStringLiteral("KyrGroupBoxPositionOffset"));
    QWidget* offsetParent = offsetGroup ? offsetGroup : static_cast<QWidget*>(this);
    KyrBtnAdjustPositionOffset = button(offsetParent, "KyrBtnAdjustPositionOffset", "Adjust", { 8, 22, 80, 50 }, 43);
    KyrBtnAdjustPositionOffset->OnClick = [this](QObject* s) { KyrBtnAdjustPositionOffsetClick(s); };
    KyrBtnClearPositionOffset = button(offsetParent, "KyrBtnClearPositionOffset", "Clear", { 94, 22, 80, 50 }, 0);
    KyrBtnClearPositionOffset->OnClick = [this](QObject* s) { KyrBtnClearPositionOffsetClick(s); };

    const std::vector<QWidget*> controls = waferInfoControls();
    for (QWidget* w : controls) {
        w->setEnabled(false);
        SetOnKeyPress(w, [this, w](char& key) { WaferInfoKeyPress(w, key); });
    }
    for (TEdit* e : { EditDiePitchX, EditDiePitchY, EditSubDiePitchX, EditSubDiePitchY, EditOrgOffsetX, EditOrgOffsetY,
             EditRefOffsetX, EditRefOffsetY })
        e->OnExit = [this](QObject* s) { (void)CheckInputValue(s); };
    ComboOrientType->OnChange = [this](QObject* s) { ComboChange(s); };
    ComboOrientDirec->OnChange = [this](QObject* s) { ComboChange(s); };
    for (TComboBox* c : { ComboOrientType, ComboOrientDirec, ComboWaferSize }) {
        new ComboListWatcher(c, [this, c](bool open) { open ? ComboDropDown(c) : ComboClick(c); });
        c->setColor(kInfoTextColor);
        c->setFontColor(clWhite);
    }
}

void TFormLinkageApp::KyrBtnEditWaferInfoClick(QObject*)
{
    const std::vector<QWidget*> controls = waferInfoControls();
    const std::pair<QString, QString> texts[] = { { QStringLiteral("Wafer Size(mm)"), ComboWaferSize->Text() },
        { QStringLiteral("Die Pitch X(mm)"), EditDiePitchX->Text() },
        { QStringLiteral("Die Pitch Y(mm)"), EditDiePitchY->Text() },
        { QStringLiteral("Sub Die Pitch X(mm)"), EditSubDiePitchX->Text() },
        { QStringLiteral("Sub Die Pitch Y(mm)"), EditSubDiePitchY->Text() },
        { QStringLiteral("Origin Offset X(mm)"), EditOrgOffsetX->Text() },
        { QStringLiteral("Origin Offset Y(mm)"), EditOrgOffsetY->Text() },
        { QStringLiteral("Ref. Pattern Offset X(mm)"), EditRefOffsetX->Text() },
        { QStringLiteral("Ref. Pattern Offset Y(mm)"), EditRefOffsetY->Text() } };
    // The order of texts fixes the indices of v used below. v[7] and v[8], the reference offsets,
    // are parsed but not put into the snapshot; GetRefOffsetX and GetRefOffsetY read those fields
    // directly.
    double v[9] = {};
    for (size_t i = 0; i < std::size(texts); ++i)
        if (!TryStrToCheckedFloat(texts[i].second.trimmed(), v[i], 1.0, kMillimetreLimit) && KyrBtnEditWaferInfo->Down() == false) {
            // Nothing is applied from a text that is no number; editing goes on
            // so that the operator can put it right.
            MessageDlgPos(QStringLiteral("%1 \"%2\" is not a number. Nothing is applied.")
                              .arg(texts[i].first, texts[i].second.trimmed()),
                TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
            // The fields are still enabled and WaferInfoSnapshot is untouched at this point, so
            // the next release is compared with the values from the first press.
            KyrBtnEditWaferInfo->setDown(true);
            return;
        }
    TWaferInfoSnapshot now;
    now.OrientType = ComboOrientType->ItemIndex();
    now.OrientDirec = ComboOrientDirec->ItemIndex();
    now.WaferSize = v[0];
    now.DiePitchX = v[1];
    now.DiePitchY = v[2];
    now.SubDiePitchX = v[3];
    now.SubDiePitchY = v[4];
    now.OrgOffsetX = v[5];
    now.OrgOffsetY = v[6];
    if (KyrBtnEditWaferInfo->Down()) {
        WaferInfoSnapshot = now;
        for (QWidget* w : controls)
            w->setEnabled(true);
        return;
    }
    for (QWidget* w : controls)
        w->setEnabled(false);
    const TWaferInfoSnapshot& was = WaferInfoSnapshot;
    const bool originChanged
        = lengthChanged(was.OrgOffsetX, now.OrgOffsetX) || lengthChanged(was.OrgOffsetY, now.OrgOffsetY);
    // The wafer size must move by a whole millimetre to count, so 200 to 200.5 does not, while the
    // pitches and the origin count from 0.001 mm.
    const bool changed = was.OrientType != now.OrientType || was.OrientDirec != now.OrientDirec
        || std::fabs(now.WaferSize - was.WaferSize) >= 1.0 || lengthChanged(was.DiePitchX, now.DiePitchX)
        || lengthChanged(was.DiePitchY, now.DiePitchY) || lengthChanged(was.SubDiePitchX, now.SubDiePitchX)
        || lengthChanged(was.SubDiePitchY, now.SubDiePitchY) || originChanged;
    if (!changed)
        return;
    // Applied before the question, so the answer decides only whether the new values are saved to
    // the stored wafer information.
    ApplyWaferInfo();
    if (MessageDlgPos(QStringLiteral("Would you like to save modificated wafer information ?"),
            TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, kMessageX, kMessageY)
            == mrYes
        && FormWaferInfo) {
        FormWaferInfo->OpenWaferInfoTable();
        FormWaferInfo->SaveWaferInfo();
    }
    // A new pitch or orientation alone does not finish the coarse alignment again; a moved origin
    // does, and the cursor position is updated after that step.
    if (originChanged) {
        if (AlignSeq)
            (void)AlignSeq->StepFinishCoarseAlign();
        UpdateCursorPosition();
    }
}

// The order matters: WaferInfoKeyPress walks this list on Enter. A control left out would also
// miss its key handler and would not be enabled by the Edit button.
std::vector<QWidget*> TFormLinkageApp::waferInfoControls() const
{
    return { ComboOrientType, ComboOrientDirec, ComboWaferSize, EditDiePitchX, EditDiePitchY, EditSubDiePitchX,
        EditSubDiePitchY, EditOrgOffsetX, EditOrgOffsetY, EditRefOffsetX, EditRefOffsetY };
}

bool TFormLinkageApp::CheckInputValue(QObject* Sender)
{
    auto* edit = qobject_cast<TEdit*>(Sender);
    if (!edit)
        return false;
    double value = 0.0;
    if (!TryStrToCheckedFloat(edit->Text().trimmed(), value, 1.0, kMillimetreLimit)) {
        // The platform's conversion error; the text stays as typed.
        MessageDlgPos(FloatConversionError(edit->Text()),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return false;
    }
    const bool pitch
        = edit == EditDiePitchX || edit == EditDiePitchY || edit == EditSubDiePitchX || edit == EditSubDiePitchY;
    if (pitch && value < 0.0)
        value = 0.0;
    // Rewrites the number at width 10 with five decimals: 5 becomes three blanks and 5.00000, so
    // code that reads the field back has to allow for leading blanks. A pitch of -2.5 has become 0
    // by now, while an offset of -2.5 is kept.
    edit->setText(Format(QStringLiteral("%10.5f"), { value }));
    return true;
}

void TFormLinkageApp::WaferInfoKeyPress(QObject* Sender, char& Key)
{
    if (Key != 13 && Key != 10)
        return;
    // Enter is cleared before the search, so it is used up even when Sender is not in the list.
    // EditDiePitchX passes the focus to EditDiePitchY, and EditRefOffsetY to ComboOrientType.
    Key = 0;
    const std::vector<QWidget*> controls = waferInfoControls();
    const auto at = std::find(controls.begin(), controls.end(), Sender);
    if (at == controls.end())
        return;
    // From the last reference offset the round starts again at the orientation type.
    const auto next = std::next(at) == controls.end() ? controls.begin() : std::next(at);
    (*next)->setFocus();
}

void TFormLinkageApp::ComboDropDown(QObject* Sender)
{
    if (auto* c = qobject_cast<TComboBox*>(Sender)) {
        c->setColor(clWhite);
        c->setFontColor(clBlack);
    }
}

void TFormLinkageApp::ComboClick(QObject* Sender)
{
    if (auto* c = qobject_cast<TComboBox*>(Sender)) {
        c->setColor(kInfoTextColor);
        c->setFontColor(clWhite);
    }
}

// Carries a combo's choice into the map and the wafer data. Passing the window itself as Sender
// applies all three parts in one go; this can be repeated because the turn is relative, so an
// unchanged direction turns nothing.
void TFormLinkageApp::ComboChange(QObject* Sender)
{
    const bool all = Sender == this;
    if (all || Sender == ComboWaferSize) {
        double size = 0.0;
        // Sizes from 50 to 300 inclusive pass. A bad size leaves before the map is hidden, so the
        // map stays visible; with the window as Sender the orientation parts are then skipped too.
        if (!TryStrToCheckedFloat(ComboWaferSize->Text().trimmed(), size) || size < kMinWaferSize || size > kMaxWaferSize)
            return;
        DefectMap->SetWaferSize(size);
    }
    DefectMap->hide();
    if (all || Sender == ComboOrientType) {
        const int type = ComboOrientType->ItemIndex();
        DefectMap->SetOrientType(type == 1 ? TOrientType::otNotch : TOrientType::otFlat);
        Table& w = *TableWaferData;
        if (w.Active() && !w.IsEmpty()) {
            w.First();
            w.Edit();
            w.FieldByName(QStringLiteral("OrientType")).SetAsInteger(std::max(0, type));
            w.Post();
        }
    }
    if (all || Sender == ComboOrientDirec) {
        const int to = std::max(0, ComboOrientDirec->ItemIndex());
        if (BtnSizeFiltSw->Down() || BtnClassFiltSw->Down()) {
            BtnSizeFiltSw->setDown(false);
            BtnClassFiltSw->setDown(false);
            BtnFiltSwClick(this);
        }
        try {
            // One index step is 90 degrees and the turn starts from the present index: 1 to 3
            // turns by 180, 3 to 0 by -270. OrientDirecIndex moves on only after RotateData
            // returns, so after an exception it keeps the former direction, and SetOrientDirec
            // below gets that one.
            if (to != OrientDirecIndex)
                DefectMap->RotateData((to - OrientDirecIndex) * 90);
            OrientDirecIndex = to;
        } catch (const std::exception& e) {
            MessageDlg(QStringLiteral("Can not turn the defect data: %1").arg(QString::fromUtf8(e.what())),
                TMsgDlgType::mtError, mbOK);
        }
        const std::pair<TEdit*, double> edits[]
            = { { EditDiePitchX, DefectMap->DiePitchX() }, { EditDiePitchY, DefectMap->DiePitchY() },
                  { EditOrgOffsetX, DefectMap->OrgOffsetX() }, { EditOrgOffsetY, DefectMap->OrgOffsetY() } };
        for (const auto& [edit, value] : edits)
            edit->setText(Format(QStringLiteral("%10.5f"), { value }));
        DefectMap->SetOrientDirec(static_cast<TOrientDirec>(OrientDirecIndex));
    }
    DefectMap->show();
    if (auto* c = qobject_cast<TComboBox*>(Sender))
        ComboClick(c);
    if (Sender == ComboWaferSize) {
        ApplyWaferInfo();
        return;
    }
    if (TDefectMap* mainMap = MainDefectMap())
        mainMap->Reload();
    if (TDefectMap* planning = ProcPlanningDefectMap())
        planning->Reload();
    if (FormActiveDieMap && FormActiveDieMap->DefectMap)
        FormActiveDieMap->DefectMap->Reload();
}

double TFormLinkageApp::GetRefOffsetX() const
{
    return StrToCheckedFloatDef(EditRefOffsetX->Text().trimmed(), 0.0, 1.0, kMillimetreLimit);
}

double TFormLinkageApp::GetRefOffsetY() const
{
    return StrToCheckedFloatDef(EditRefOffsetY->Text().trimmed(), 0.0, 1.0, kMillimetreLimit);
}

void TFormLinkageApp::GetPositionOffset(double& x, double& y) const
{
    x = StageLink.GetOffsetX();
    y = StageLink.GetOffsetY();
}

void TFormLinkageApp::SetPositionOffset(double x, double y)
{
    // Labels and link are set together here; code that set the offsets of StageLink directly would
    // leave the labels showing the old values.
    KyrLabelPositionOffsetX->setCaption(Format(QStringLiteral("%8.3f"), { x }));
    KyrLabelPositionOffsetY->setCaption(Format(QStringLiteral("%8.3f"), { y }));
    StageLink.SetOffsetX(x);
    StageLink.SetOffsetY(y);
}

void TFormLinkageApp::AddPositionOffset(double dX, double dY)
{
    SetPositionOffset(StageLink.GetOffsetX() + dX, StageLink.GetOffsetY() + dY);
    qCInfo(lcLinkageWaferEdit).noquote() << Format(QStringLiteral("wafer-to-stage offsets now %8.3f, %8.3f mm"),
        { StageLink.GetOffsetX(), StageLink.GetOffsetY() });
}

void TFormLinkageApp::KyrBtnClearPositionOffsetClick(QObject*)
{
    ClearPositionOffset();
}

void TFormLinkageApp::KyrBtnAdjustPositionOffsetClick(QObject*)
{
    if (!KyrCom)
        return;
    float sx = 0, sy = 0, sz = 0, st = 0, sr = 0;
    try {
        KyrCom->GetStagePosition(sx, sy, sz, st, sr);
    } catch (const std::exception& e) {
        qCWarning(lcLinkageWaferEdit) << "stage position not read:" << e.what();
        // A failed read at either click puts the button up, which ends the adjustment with the
        // offset unchanged.
        KyrBtnAdjustPositionOffset->setDown(false);
        return;
    }
    if (KyrBtnAdjustPositionOffset->Down()) {
        // Kept in members because the release arrives as a separate click. Division by 1000 brings
        // the reading to the millimetres in which the offset is kept.
        AdjustStartX = sx / 1000.0;
        AdjustStartY = sy / 1000.0;
        MessageDlgPos(QStringLiteral("Please adjust position, and then turn off ADJUST button."),
            TMsgDlgType::mtInformation, mbOK, 0, kMessageX, kMessageY);
        return;
    }
    const double align = appvalues::AlignAngle();
    // The offset is kept in the frame of the alignment angle, where the
    // wafer link lives: the travel made at R is carried from R to it.
    const stagetarget::Sources& sources = stagetarget::Live();
    // Both ends are carried with the same R, the one read at the release, so their difference is
    // the travel alone, expressed in the frame of the alignment angle.
    const stagetarget::Turned start
        = stagetarget::CarryRotation(sources, AdjustStartX, AdjustStartY, sr / 1000.0, align);
    const stagetarget::Turned end = stagetarget::CarryRotation(sources, sx / 1000.0, sy / 1000.0, sr / 1000.0, align);
    const double x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
    double ox = 0.0, oy = 0.0;
    GetPositionOffset(ox, oy);
    // The travel is added to the offset already in force. Carried ends (50.000, 20.000) and
    // (50.012, 19.995) with an offset of (0.100, 0.200) propose (0.112, 0.195); Cancel leaves the
    // old offset.
    const double nx = ox + (x1 - x0);
    const double ny = oy + (y1 - y0);
    if (MessageDlgPos(Format(QStringLiteral("Update data ?  Offset XY(mm) = (%8.3f,%8.3f)"), { nx, ny }),
            TMsgDlgType::mtConfirmation, mbOKCancel, 0, kMessageX, kMessageY)
        == mrOk)
        SetPositionOffset(nx, ny);
}

bool TFormLinkageApp::GetCurrentSlantOffset(double& angle)
{
    Table& fine = *TableFineAlignData;
    // Two points are the fewest that give a direction. When the method returns false, angle keeps
    // the caller's value.
    if (!AlignSeq || !fine.Active() || fine.RecordCount() < 2)
        return false;
    // The refits below replace the link the window drives with; it comes
    // back as it was, the operator's position offset with it.
    const TStageLinkNew kept = StageLink;
    double fineAngle = 0.0, coarseAngle = 0.0;
    // The fine angle has to be read before StepFinishCoarseAlign replaces the link with the coarse
    // fit. A fine angle of 0.125 less a coarse one of 0.100 gives a slant of 0.025 degrees.
    AlignSeq->LoadAlignTables();
    bool ok = linkAngle(StageLink, fineAngle);
    if (ok) {
        (void)AlignSeq->StepFinishCoarseAlign();
        ok = linkAngle(StageLink, coarseAngle);
    }
    StageLink = kept;
    if (ok)
        angle = fineAngle - coarseAngle;
    return ok;
}

void TFormLinkageApp::KyrBtnUpdateSlantOffsetClick(QObject*)
{
    double angle = 0.0;
    if (!GetCurrentSlantOffset(angle)) {
        MessageDlgPos(QStringLiteral("Cannot calculate slant offset because there is not fine alignment data."),
            TMsgDlgType::mtError, mbOK, 0, kMessageX, kMessageY);
        return;
    }
    if (MessageDlgPos(Format(QStringLiteral("Calculated Offset Value is %7.3f (deg.), OK ?"), { angle }),
            TMsgDlgType::mtConfirmation, mbOKCancel, 0, kMessageX, kMessageY)
        != mrOk)
        return;
    Table* t = waferInfoRecord();
    if (!t) {
        qCWarning(lcLinkageWaferEdit) << "no wafer-information record takes the slant offset";
        return;
    }
    t->Edit();
    t->FieldByName(QStringLiteral("SlantOffset")).SetAsFloat(angle);
    t->Post();
    ShowRegistedSlantOffset();
}

void TFormLinkageApp::ShowRegistedSlantOffset()
{
    auto* shown = findChild<TLabel*>(QStringLiteral("KyrLabelRegistedSlantOffsetValue"));
    if (!shown)
        return;
    Table* t = waferInfoRecord();
    const TField* stored = t ? t->FindField(QStringLiteral("SlantOffset")) : nullptr;
    shown->setCaption(
        stored && !stored->IsNull() ? Format(QStringLiteral("%7.3f"), { stored->AsFloat() }) : QStringLiteral("0.000"));
}

// Turns a stage target in place about the stage position of the wafer point at minus the origin
// offset. The early returns leave x and y untouched: no record, a stored slant that is null or
// under 0.001 degrees, no fit, or a centre that cannot be converted.
void TFormLinkageApp::ApplySlantOffset(double& x, double& y)
{
    Table* t = waferInfoRecord();
    if (!t)
        return;
    const TField& stored = t->FieldByName(QStringLiteral("SlantOffset"));
    if (stored.IsNull() || std::fabs(stored.AsFloat()) * 1000.0 < 1.0)
        return;
    if (!StageLink.HasFit())
        return;
    double ox = 0.0, oy = 0.0;
    if (!StageLink.WaferToStage(-DefectMap->OrgOffsetX(), -DefectMap->OrgOffsetY(), ox, oy))
        return;
    // The automatic-processing window's parameters, or the same file read here.
    std::optional<AutoProcSlantOption> para = AutoProcWindowSlantOption();
    if (!para)
        para = AutoProcSlantOptionFromFile();
    const TField* use = t->FindField(QStringLiteral("UseSlantOffset"));
    double angle = 0.0;
    // The value for all wafers goes first; otherwise the record's own slant is used if both the
    // option and the record's tick allow it. In the remaining cases angle stays 0, and
    // RotateVector leaves the vector alone.
    if (para->useForAll)
        angle = para->value;
    else if (para->followWaferInfo && use && !use->IsNull() && use->AsBoolean())
        angle = stored.AsFloat();
    double vx = x - ox;
    double vy = y - oy;
    // With the centre at (100, 50), a target of (110, 50) and 1 degree, the vector (10, 0) becomes
    // (9.998, 0.175) and the target (109.998, 50.175).
    RotateVector(vx, vy, angle);
    x = ox + vx;
    y = oy + vy;
}

void TFormLinkageApp::RotateVector(double& x, double& y, double angle)
{
    if (std::fabs(angle) < kLengthStep)
        return;
    const double a = angle * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // Both results are formed before x and y are written, as ry still needs the old x. A positive
    // angle turns X towards Y: (1, 0) at 90 degrees gives (0, 1).
    const double rx = c * x - s * y;
    const double ry = s * x + c * y;
    x = rx;
    y = ry;
}

void TFormLinkageApp::AxGen_orgSearchComplete(double Score, double Level)
{
    auto& panels = StatusFineLinkage->Panels();
    if (panels.size() < 5)
        return;
    // Index 4 is the fifth panel, which the size test above makes sure of. A score of 87.5 with a
    // level of 60 reads "Matching Score= 87.50% (Level=60.00%)".
    panels[4].Text = QStringLiteral("Matching Score= ") + Format(QStringLiteral("%.2f"), { Score })
        + QStringLiteral("% (Level=") + Format(QStringLiteral("%.2f"), { Level }) + QStringLiteral("%)");
    StatusFineLinkage->update();
}
