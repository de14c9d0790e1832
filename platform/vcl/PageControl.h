#pragma once
// The platform's page control: tab sheets whose tabs can be hidden
// (TabVisible) while the sheet stays in the control, an active page, and an
// OnChange that follows the operator's choice of a tab, not the program's.

#include <QTabWidget>

#include "platform/vcl/Controls.h"

class TPageControl;

class TTabSheet : public VclControl<QWidget>
{
    Q_OBJECT
public:
    // Appends the sheet to the page control with its tab caption.
    TTabSheet(TPageControl* pageControl, const QString& caption);

    [[nodiscard]] TPageControl* PageControl() const { return pageControl_; }
    [[nodiscard]] int PageIndex() const;
    [[nodiscard]] bool TabVisible() const;
    void setTabVisible(bool visible);
    [[nodiscard]] QString TabCaption() const;

private:
    TPageControl* pageControl_;
};

class TPageControl : public VclControl<QTabWidget>
{
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);

    [[nodiscard]] int PageCount() const { return count(); }
    [[nodiscard]] TTabSheet* Pages(int index) const;
    // The shown sheet; nullptr when no tab is visible.
    [[nodiscard]] TTabSheet* ActivePage() const;
    void setActivePage(TTabSheet* sheet);

    TNotifyEvent OnChange;

private:
    friend class TTabSheet;
    void setPageVisible(int index, bool visible);
    bool settingByProgram_ = false;
};
