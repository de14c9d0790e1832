#include "shell/strips/SemGroupLayout.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QWidget>

#include "foundation/controls/KyrBtn.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TextFit.h"
#include "screens/semcond/SemButtons.h"

namespace striplayout
{
namespace
{
// Three columns of 72 x 26 in the 241-pixel group, three rows under its title.
constexpr int kLeft = 8;
constexpr int kPitchX = 76;
constexpr int kWidth = 72;
constexpr int kTop = 16;
constexpr int kPitchY = 28;
constexpr int kHeight = 26;

QWidget* child(QWidget* window, const char* name)
{
    return window->findChild<QWidget*>(QLatin1String(name));
}

// The label's face a pixel smaller at a time, down to 11 pixels, until its
// text broken into lines fits the label.
void fitWrapped(TLabel* label)
{
    QFont f = label->font();
    int pixels = QFontInfo(f).pixelSize();
    const auto fits = [&] {
        const QRect needed
            = QFontMetrics(f).boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
        return needed.width() <= label->width() && needed.height() <= label->height();
    };
    while (!fits() && pixels > 11) {
        f.setPixelSize(--pixels);
    }
    label->setFont(f);
}

void place(QWidget* w, int x, int row, int width)
{
    if (w)
        w->setGeometry(x, kTop + row * kPitchY, width, kHeight);
}
} // namespace

void LayOutSemConditionGroups(QWidget* window)
{
    if (!window)
        return;
    for (const bool aType : { false, true })
        for (int i = 0; i < kSemButtons; ++i)
            place(SemButton(window, i + 1, aType), kLeft + i % 3 * kPitchX, i / 3, kWidth);

    // J-type: HR, then File with the name of the file loaded beside it.
    place(child(window, "KyrBtnSemHR"), kLeft, 2, kWidth);
    place(child(window, "SpeedButtonOpenDlgForSemCondition"), kLeft + kPitchX, 2, kWidth);
    if (auto* file = qobject_cast<TLabel*>(child(window, "KyrLabelSelectedSemConditionFile"))) {
        // A file name may be long: it breaks into two lines, in the strip's
        // face at the size that lets it fit.
        place(file, kLeft + 2 * kPitchX, 2, kWidth + 5);
        file->setWordWrap(true);
        file->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        fitWrapped(file);
    }

    // A-type: the manual condition's tools in one row.
    place(child(window, "KyrBtn_ASEMAdj"), kLeft, 2, 40);
    place(child(window, "CkBox_ASemHiCurrent"), kLeft + 44, 2, 50);
    place(child(window, "CbBox_ASEMApNo"), kLeft + 98, 2, 60);
    place(child(window, "CbBox_ASEMAcc"), kLeft + 162, 2, 67);
    for (const char* name : { "KyrBtn_ASEMAdj", "CkBox_ASemHiCurrent", "CbBox_ASEMApNo", "CbBox_ASEMAcc" })
        if (QWidget* w = child(window, name))
            ShrinkFontToFit(w);
}
} // namespace striplayout
