#include "linkage/FormImgTemplate.h"

#include <QLabel>

#include "platform/vcl/ExtCtrls.h"

TFormImgTemplate* FormImgTemplate = nullptr;

TFormImgTemplate::TFormImgTemplate(QWidget* parent)
    : TForm(parent)
{
    setObjectName(QStringLiteral("FormImgTemplate"));
    setWindowTitle(QStringLiteral("Registration of Template Image"));
    resize(1000, 830);
    PanelTempImg = new TPanel(this);
    PanelTempImg->setObjectName(QStringLiteral("PanelTempImg"));
    PanelTempImg->setBounds(8, 8, 812, 812);
    ImageTemplate = new QLabel(PanelTempImg);
    ImageTemplate->setObjectName(QStringLiteral("ImageTemplate"));
    ImageTemplate->setGeometry(6, 6, 800, 800);
    ImageTemplate->setScaledContents(true);
    const auto frame = [this](const char* name, int side, TColor pen) {
        auto* f = new TShape(PanelTempImg);
        f->setObjectName(QString::fromLatin1(name));
        f->setBrushStyle(TBrushStyle::bsClear);
        f->setPenColor(pen);
        const int at = (PanelTempImg->width() - side - 1) / 2;
        f->setBounds(at, at, side, side);
        f->raise();
        return f;
    };
    CoarseFrame = frame("CoarseFrame", 300, clAqua);
    FineFrame = frame("FineFrame", 200, clLime);
}
