/*
 * Keeps OnChange silent for tab changes made through the methods here. Sheets look up their own
 * index and pass requests to the page control, which raises settingByProgram_ around calls that
 * may move the current tab.
 */
#include "platform/vcl/PageControl.h"

#include <QTabBar>

TTabSheet::TTabSheet(TPageControl* pageControl, const QString& caption)
    : pageControl_(pageControl)
{
    // The first tab added becomes current at once, which emits currentChanged.
    pageControl->settingByProgram_ = true;
    pageControl->addTab(this, caption);
    pageControl->settingByProgram_ = false;
}

int TTabSheet::PageIndex() const
{
    return pageControl_->indexOf(const_cast<TTabSheet*>(this));
}

bool TTabSheet::TabVisible() const
{
    return pageControl_->isTabVisible(PageIndex());
}

void TTabSheet::setTabVisible(bool visible)
{
    pageControl_->setPageVisible(PageIndex(), visible);
}

QString TTabSheet::TabCaption() const
{
    return pageControl_->tabText(PageIndex());
}

TPageControl::TPageControl(QWidget* parent)
    : VclControl<QTabWidget>(parent)
{
    connect(this, &QTabWidget::currentChanged, this, [this](int) {
        if (!settingByProgram_ && OnChange)
            OnChange(this);
    });
}

TTabSheet* TPageControl::Pages(int index) const
{
    // Null for an index out of range or a page that is no TTabSheet.
    return qobject_cast<TTabSheet*>(widget(index));
}

TTabSheet* TPageControl::ActivePage() const
{
    const int i = currentIndex();
    if (i < 0 || !isTabVisible(i))
        return nullptr;
    return Pages(i);
}

void TPageControl::setActivePage(TTabSheet* sheet)
{
    settingByProgram_ = true;
    // Calls Qt directly, since setPageVisible would clear the flag before setCurrentWidget runs.
    if (sheet && !isTabVisible(indexOf(sheet)))
        setTabVisible(indexOf(sheet), true);
    setCurrentWidget(sheet);
    settingByProgram_ = false;
}

void TPageControl::setPageVisible(int index, bool visible)
{
    // PageIndex gives -1 for a sheet that is not in the control.
    if (index < 0)
        return;
    // Qt moves the current tab off a hidden one; that is the program's doing.
    settingByProgram_ = true;
    setTabVisible(index, visible);
    settingByProgram_ = false;
}
