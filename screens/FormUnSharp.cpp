#include "screens/FormUnSharp.h"

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/axscan/AxScanForm.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "screens/HomePath.h"

TFormUnSharp* FormUnSharp = nullptr;

namespace
{

const QString kIni = QStringLiteral("UnSharp.ini");
const QString kSection = QStringLiteral("Para");

double ValueOf(const QLineEdit* e)
{
    return StrToFloatDef(e->text(), 0.0);
}

void Show(QLineEdit* e, double v)
{
    e->setText(Format("%g", { v }));
}

QLineEdit* RealEdit(QWidget* parent, const char* name, const QRect& r)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(r);
    return e;
}

} // namespace

TFormUnSharp::TFormUnSharp(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormUnSharp"));
    setWindowTitle(QStringLiteral("Unsharp Parameter"));
    setFixedSize(208, 175);
    KyrLabel1 = new QLabel(QStringLiteral("Filter Size"), this);
    KyrLabel1->setObjectName(QStringLiteral("KyrLabel1"));
    KyrLabel1->setGeometry(12, 16, 80, 20);
    KyrLabel2 = new QLabel(QStringLiteral("Effect"), this);
    KyrLabel2->setObjectName(QStringLiteral("KyrLabel2"));
    KyrLabel2->setGeometry(12, 48, 80, 20);
    KyrLabel3 = new QLabel(QStringLiteral("Threshold"), this);
    KyrLabel3->setObjectName(QStringLiteral("KyrLabel3"));
    KyrLabel3->setGeometry(12, 80, 80, 20);
    ReSize = RealEdit(this, "ReSize", QRect(100, 14, 90, 22));
    ReEffect = RealEdit(this, "ReEffect", QRect(100, 46, 90, 22));
    ReThres = RealEdit(this, "ReThres", QRect(100, 78, 90, 22));
    Show(ReSize, 5.0);
    Show(ReEffect, 2.0);
    Show(ReThres, 0.0);
    BtnApply = new QPushButton(QStringLiteral("Apply"), this);
    BtnApply->setObjectName(QStringLiteral("BtnApply"));
    BtnApply->setGeometry(12, 128, 84, 28);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(108, 128, 84, 28);
    connect(BtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    FormCreate();
}

void TFormUnSharp::FormCreate()
{
    FDataPath = ScreensHomePath();
    LoadParams();
}

QString TFormUnSharp::GetDataFolder() const
{
    return FDataPath.isEmpty() ? MapWindowsPath(QStringLiteral("c:\\kyr\\data")) : FDataPath;
}

void TFormUnSharp::LoadParams()
{
    IniFile ini(JoinPath(GetDataFolder(), kIni));
    const struct {
        const char* key;
        const char* def;
        QLineEdit* edit;
    } keys[] = { { "Radius", "5", ReSize }, { "Effect", "1", ReEffect }, { "Threshold", "0", ReThres } };
    for (const auto& k : keys) {
        const QString key = QString::fromLatin1(k.key);
        const QString def = QString::fromLatin1(k.def);
        QString text = ini.ReadString(kSection, key, QStringLiteral("nostr"));
        if (text == QStringLiteral("nostr")) {
            ini.WriteString(kSection, key, def);
            text = def;
        }
        // A value that is not a number is read as the key's default.
        Show(k.edit, StrToFloatDef(text, StrToFloat(def)));
    }
}

void TFormUnSharp::SaveParams()
{
    IniFile ini(JoinPath(GetDataFolder(), kIni));
    ini.WriteString(kSection, QStringLiteral("Radius"), FloatToStr(Radius()));
    ini.WriteString(kSection, QStringLiteral("Effect"), FloatToStr(Effect()));
    ini.WriteString(kSection, QStringLiteral("Threshold"), FloatToStr(Threshold()));
}

void TFormUnSharp::ClampParams()
{
    Show(ReSize, std::clamp(Radius(), 1.0, 30.0));
    Show(ReEffect, std::clamp(Effect(), 0.0, 255.0));
    Show(ReThres, std::clamp(Threshold(), 0.0, 255.0));
}

void TFormUnSharp::ApplyUnsharp()
{
    ClampParams();
    if (!FScanTarget)
        return;
    FScanTarget->PrepareFilter(1);
    FScanTarget->UnsharpMask(0, 0, 1000, 1000, Radius(), Effect(), Threshold());
}

void TFormUnSharp::BtnOKClick()
{
    ClampParams();
    SaveParams();
    hide();
}

double TFormUnSharp::Radius() const
{
    return ValueOf(ReSize);
}
double TFormUnSharp::Effect() const
{
    return ValueOf(ReEffect);
}
double TFormUnSharp::Threshold() const
{
    return ValueOf(ReThres);
}
