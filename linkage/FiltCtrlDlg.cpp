/*
 * Lets the user pick a size range and class codes and puts them on the linkage window's defect
 * table. The class buttons hold the choice themselves; SelectedCount runs beside them to enforce
 * the limit and feed the counter label. Nothing reaches the table until ApplyFilter runs, which
 * rebuilds the texts from the buttons, shows them in the linkage window, sets the index and range,
 * then the class condition, and at last reloads the maps. Whether range and condition take effect
 * depends on two switches of the linkage window, not on this dialog.
 */
#include "linkage/FiltCtrlDlg.h"

#include <QVariantMap>

#include "foundation/controls/KyrBtn.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/MainStrip.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

TFormFiltCtrlDlg* FormFiltCtrlDlg = nullptr;

TFormFiltCtrlDlg::TFormFiltCtrlDlg(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormFiltCtrlDlg"));
    setWindowTitle(QStringLiteral("Filtering Defect Data"));
    auto* range = new TGroupBox(this);
    range->setCaption(QStringLiteral("Range of Defect Size"));
    range->setGeometry(8, 8, 400, 60);
    EditSizeMin = new TEdit(range);
    EditSizeMin->setObjectName(QStringLiteral("EditSizeMin"));
    EditSizeMin->setText(QStringLiteral("0.0"));
    EditSizeMin->setGeometry(10, 24, 100, 24);
    auto* between = new TLabel(range);
    between->setCaption(QStringLiteral("<= Size(um) <="));
    between->setGeometry(120, 24, 150, 24);
    EditSizeMax = new TEdit(range);
    EditSizeMax->setObjectName(QStringLiteral("EditSizeMax"));
    EditSizeMax->setText(QStringLiteral("1000.0"));
    EditSizeMax->setGeometry(280, 24, 100, 24);
    GroupClassCode = new TGroupBox(this);
    GroupClassCode->setCaption(QStringLiteral("Selecting Class Code"));
    GroupClassCode->setGeometry(8, 76, 400, 660);
    auto* panel = new TPanel(GroupClassCode);
    panel->setGeometry(4, 18, 392, 640);
    // A grid of 8 columns and 32 rows holds the 256 codes. The panel of 392 by 640 gives cells of
    // 49 by 20, so code 37 lies in column 5, row 4, at (245, 80).
    const int w = panel->width() / 8;
    const int h = panel->height() / 32;
    for (int code = 0; code < 256; ++code) {
        auto* b = new TKyrBtn(panel);
        b->setObjectName(QStringLiteral("BtnClass%1").arg(code));
        b->setCaption(QString::number(code));
        // Each its own group, so that it toggles alone and may be released.
        b->setGroupIndex(1000 + code);
        b->setAllowAllUp(true);
        b->setGeometry((code % 8) * w, (code / 8) * h, w, h);
        b->OnClick = [this, code](QObject*) { ClassBtnClick(code); };
        ClassButtons[static_cast<size_t>(code)] = b;
    }
    LabelSelCnt = new TLabel(this);
    LabelSelCnt->setObjectName(QStringLiteral("LabelSelCnt"));
    LabelSelCnt->setCaption(QStringLiteral("0/10"));
    LabelSelCnt->setGeometry(8, 744, 80, 24);
    const auto button = [this](const char* name, const char* caption, int x) {
        auto* b = new TButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCaption(QString::fromLatin1(caption));
        b->setGeometry(x, 744, 80, 28);
        return b;
    };
    ClearBtn = button("ClearBtn", "Clear", 100);
    ClearBtn->setToolTip(QStringLiteral("Clear All"));
    ClearBtn->OnClick = [this](QObject*) { ClearBtnClick(); };
    OKBtn = button("OKBtn", "OK", 200);
    OKBtn->setModalResult(mrOk);
    OKBtn->setDefault(true);
    OKBtn->OnClick = [this](QObject*) { OKBtnClick(); };
    CancelBtn = button("CancelBtn", "Cancel", 300);
    CancelBtn->setModalResult(mrCancel);
    resize(416, 780);
}

void TFormFiltCtrlDlg::ClassBtnClick(int code)
{
    // The button has already changed when this runs, so Down() is the new state. With ten down,
    // the next one is released again and the count stays at 10. The "/10" in the captions is fixed
    // text and must follow a change of kMaxClasses.
    TKyrBtn* b = ClassButtons.at(static_cast<size_t>(code));
    if (b->Down()) {
        if (SelectedCount >= kMaxClasses)
            b->setDown(false);
        else
            ++SelectedCount;
    } else if (SelectedCount > 0) {
        --SelectedCount;
    }
    LabelSelCnt->setCaption(Format(QStringLiteral("%d/10"), { SelectedCount }));
}

void TFormFiltCtrlDlg::ClearBtnClick()
{
    for (TKyrBtn* b : ClassButtons)
        b->setDown(false);
    // The buttons were released without ClassBtnClick, so the count is reset here. The table keeps
    // its filter until ApplyFilter runs.
    SelectedCount = 0;
    LabelSelCnt->setCaption(QStringLiteral("0/10"));
}

void TFormFiltCtrlDlg::OKBtnClick()
{
    ApplyFilter();
}

void TFormFiltCtrlDlg::ApplyFilter()
{
    FilterText.clear();
    CodeList.clear();
    QStringList conditions;
    QVariantMap values;
    for (int code = 0; code < 256; ++code) {
        if (!ClassButtons[static_cast<size_t>(code)]->Down())
            continue;
        // The code is compared as text, right-aligned in five places: 3 becomes "    3". The width
        // must match the way the Class field holds its codes, or no record is found.
        const QString text = Format(QStringLiteral("%5d"), { code });
        FilterText += (FilterText.isEmpty() ? QString() : QStringLiteral(" or ")) + QStringLiteral("Class = '") + text
            + QLatin1Char('\'');
        CodeList += (CodeList.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(code);
        const QString name = QStringLiteral("class%1").arg(code);
        // Codes 3 and 12 give "Class = :class3 OR Class = :class12", with the padded texts bound
        // under those names.
        conditions << QStringLiteral("Class = :") + name;
        values.insert(name, text);
    }
    TFormLinkageApp* linkage = FormLinkageApp;
    // Without the linkage window only FilterText and CodeList are renewed.
    if (!linkage)
        return;
    linkage->PanelDispSizeRange->setCaption(
        EditSizeMin->Text() + QStringLiteral(" <= Size(mm) <= ") + EditSizeMax->Text());
    linkage->PanelDispClassCode->setCaption(CodeList.isEmpty() ? QStringLiteral("Non Specified") : CodeList);
    Table& t = *linkage->TableDefectData;
    if (!t.Active())
        return;
    try {
        if (linkage->BtnSizeFiltSw->Down()) {
            // Both limits are parsed before the table is touched, so a text that is no number
            // leaves its index and range as they were. The index comes before the range because a
            // range applies to the current index.
            const double lo = StrToCheckedFloat(EditSizeMin->Text().trimmed());
            const double hi = StrToCheckedFloat(EditSizeMax->Text().trimmed());
            t.SetIndexName(QStringLiteral("SizeX"));
            t.SetRange({ lo }, { hi });
        } else {
            // The range belongs to the size index, so it is dropped before the table goes back to
            // the order by ID.
            t.CancelRange();
            t.SetIndexName(QStringLiteral("ID"));
        }
    } catch (const EConvertError& e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        // After a bad number the class condition is not set and the maps are not reloaded.
        return;
    }
    t.SetFilter(conditions.join(QStringLiteral(" OR ")), values);
    // The condition is handed over even with the class switch up; the switch only decides whether
    // it is in force.
    t.SetFiltered(linkage->BtnClassFiltSw->Down());
    // Both maps read their wafer, die map and defects afresh.
    linkage->DefectMap->Reload();
    if (TDefectMap* mainMap = MainDefectMap())
        mainMap->Reload();
}
