#include "autoproc/dialogs/AutoProcInfoForm.h"

#include <algorithm>

#include <QApplication>

#include "autoproc/window/FormAutoProc.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/SideStrip.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/vcl/StdCtrls.h"
#include "screens/manager/Monitors.h"

TFormAutoProcInfo* FormAutoProcInfo = nullptr;

namespace autoprocinfo
{
TLabel* label(QWidget* parent, const char* name, const char* caption, QRect r)
{
    auto* l = new TLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setText(QLatin1String(caption));
    l->setGeometry(r);
    return l;
}

TKyrLabel* valueLabel(QWidget* parent, const char* name, QRect r)
{
    auto* l = new TKyrLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    return l;
}

QString fieldText(Table* t, const char* field)
{
    if (!t || !t->Active() || t->IsEmpty())
        return QString();
    const QString name = QLatin1String(field);
    if (t->FindField(name) == nullptr || t->FieldByName(name).IsNull())
        return QString();
    return FloatToStr(t->FieldByName(name).AsFloat());
}
} // namespace autoprocinfo

TFormAutoProcInfo::TFormAutoProcInfo(QWidget* parent)
    : TForm(parent)
{
    using autoprocinfo::label;
    using autoprocinfo::valueLabel;
    setObjectName(QStringLiteral("FormAutoProcInfo"));
    setWindowTitle(QStringLiteral("Auto Process Infomation"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    LabelAdjustCaption = label(this, "LabelAdjustCaption", "Matching Adjust Value XY(um) = ( ", QRect(8, 4, 200, 16));
    DBTextAdjustValX = label(this, "DBTextAdjustValX", "", QRect(208, 4, 70, 16));
    LabelAdjustComma = label(this, "LabelAdjustComma", ",", QRect(280, 4, 8, 16));
    DBTextAdjustValY = label(this, "DBTextAdjustValY", "", QRect(290, 4, 70, 16));
    LabelAdjustClose = label(this, "LabelAdjustClose", ")", QRect(362, 4, 8, 16));
    LabelLotCaption = label(this, "LabelLotCaption", "Lot ID :", QRect(420, 4, 50, 16));
    KyrLabelLotID = valueLabel(this, "KyrLabelLotID", QRect(472, 4, 220, 16));
    LabelSlotCaption = label(this, "LabelSlotCaption", "Slot ID :", QRect(720, 4, 54, 16));
    KyrLabelSlotID = valueLabel(this, "KyrLabelSlotID", QRect(776, 4, 220, 16));
    setGeometry(0, 0, 1022, 23);
}

TFormAutoProcInfo::~TFormAutoProcInfo()
{
    unbind();
    if (FormAutoProcInfo == this)
        FormAutoProcInfo = nullptr;
}

void TFormAutoProcInfo::FormShow(QObject*)
{
    placeInFreeRoom();
    bind(FormAutoProc ? FormAutoProc->DataSourceAutoProcRecipe : nullptr);
    RefreshAdjustValues();
}

void TFormAutoProcInfo::Show()
{
    show();
    placeInFreeRoom();
    raise();
}

QPoint TFormAutoProcInfo::PlaceBeside(
    const QRect& monitor, const QList<QRect>& strips, int height, const QList<QRect>& others)
{
    int below = monitor.top();
    for (const QList<QRect>* list : { &strips, &others })
        for (const QRect& window : *list)
            if (window.isValid() && window.intersects(monitor))
                below = std::max(below, window.bottom() + 1);
    if (below > monitor.top() && monitor.bottom() + 1 - below >= height)
        return QPoint(monitor.left(), below);
    const QPoint corner = monitor.topLeft();
    for (const QRect& strip : strips)
        if (strip.isValid() && strip.contains(corner))
            return QPoint(strip.right() + 1, corner.y());
    return corner;
}

// Places the strip in the free room of the first monitor: under the strips
// and the windows shown beside them where it fits, else at the top. The
// screen's top left corner is where a strip window stands on most layouts (the side panel with two monitors, the main strip on one monitor
// narrower than two strips): a strip there covered that strip's title, and
// the picture window beside the strip covered its batch and slot labels;
// beside the strip it covers the top of the application window there.
void TFormAutoProcInfo::placeInFreeRoom()
{
    QList<QRect> strips;
    for (QWidget* strip : { MainStripWindow(), SideStripWindow() })
        if (strip && strip->isVisible())
            strips << strip->frameGeometry();
    // The windows shown beside the strips (an application window fitted to
    // a strip's room reaches lower than the strip) keep their bottom too.
    QList<QRect> others;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window != this && window->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
            others << window->frameGeometry();
    }
    const QList<QRect> monitors = Monitors();
    move(PlaceBeside(monitors.isEmpty() ? QRect(0, 0, 1280, 1024) : monitors.first(), strips, height(), others));
}

void TFormAutoProcInfo::FormHide(QObject*)
{
    unbind();
}

void TFormAutoProcInfo::SetIdentifiers(const QString& lotID, const QString& slotID)
{
    KyrLabelLotID->setText(lotID);
    KyrLabelSlotID->setText(slotID);
}

void TFormAutoProcInfo::RefreshAdjustValues()
{
    Table* t = source_ ? source_->GetTable() : nullptr;
    DBTextAdjustValX->setText(autoprocinfo::fieldText(t, "AdjustValXForMatch"));
    DBTextAdjustValY->setText(autoprocinfo::fieldText(t, "AdjustValYForMatch"));
}

void TFormAutoProcInfo::bind(TableModel* source)
{
    unbind();
    source_ = source;
    if (!source_)
        return;
    // The texts follow the record the way data-aware labels do: a move of the
    // cursor, an edit posted, the table opened or closed.
    auto refresh = [this] { RefreshAdjustValues(); };
    links_ << connect(source_, &TableModel::currentRowChanged, this, refresh)
           << connect(source_, &QAbstractItemModel::modelReset, this, refresh)
           << connect(source_, &QAbstractItemModel::dataChanged, this, refresh)
           << connect(source_, &QObject::destroyed, this, [this] {
                  source_ = nullptr;
                  links_.clear();
              });
}

void TFormAutoProcInfo::unbind()
{
    for (const auto& c : links_)
        disconnect(c);
    links_.clear();
    source_ = nullptr;
}
