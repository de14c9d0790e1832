#include "measure/MeasureMainForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/windows/AutoProcWindow.h"
#include "measure/MeasureArea.h"
#include "measure/engine/LineCalc.h"
#include "screens/ImageInfo.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "measure/MeasureLineControl.h"
#include "measure/ResultSave.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/StdCtrls.h"

TMeasureForm* MeasureForm = nullptr;

namespace measuremainform
{

// A free text written into a CSV field: its own separators and line ends
// would shift the columns or split the line.
QString CsvField(QString text)
{
    for (const QChar c : { QChar(','), QChar('\r'), QChar('\n') })
        text.replace(c, QChar('_'));
    return text;
}

QString HomePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
}

} // namespace measuremainform

QString MeasurePathComponent(QString name)
{
    name.replace(QChar('/'), QChar('_'));
    name.replace(QChar('\\'), QChar('_'));
    if (name == QLatin1String("..") || name == QLatin1String("."))
        name = QStringLiteral("_");
    return name;
}

TMeasureForm::TMeasureForm(QWidget* parent)
    : TForm(parent)
    , ResultSave(std::make_unique<TResultSave>())
{
    setObjectName(QStringLiteral("MeasureForm"));
    setWindowTitle(QStringLiteral("Measure View"));
    resize(1020, 1003);
    ImageInfo = new TImageInfo(this);
    BuildLayout();
    WireHandlers();
}

TMeasureForm::~TMeasureForm()
{
    if (MeasureForm == this)
        MeasureForm = nullptr;
    delete ImageInfo;
}

double TMeasureForm::ImagePitch() const
{
    // The loaded recipe's lines were drawn on a picture of its pitch; the
    // picture shown last may be any scan (a coarse one, another window's),
    // and a run that took its magnification from it would measure at the
    // wrong one. Without a recipe the picture shown is all there is.
    return MeasureRecipe.Pitch > 0.0 ? MeasureRecipe.Pitch : ImageInfo->GetDispPitch();
}

void TMeasureForm::SetMeasureMode(uint8_t mode)
{
    measureMode_ = mode;
    if (engine_)
        engine_->ShowDiagnostics = mode != 2;
}

void TMeasureForm::SetMeasureIDs()
{
    
    const TMeasureID& id = MeasureIDs;
    Label_ProductID->setCaption(id.ProductID);
    Label_LotID->setCaption(id.LotID);
    Label_MeasureID->setCaption(id.MeasureID);
    Label_SlotID->setCaption(id.SlotID);
    KyrLabel_CrossSurface->setCaption(
        MeasureRecipe.IsCrossMode ? QStringLiteral("for CrossSection") : QStringLiteral("for Surface"));
    ResultFolder = !id.Output.isEmpty()
        ? MapWindowsPath(id.Output)
        : JoinPath(JoinPath(measuremainform::HomePath(), QStringLiteral("Measure_Result")), MeasurePathComponent(id.ProductID));
    ResultFileName = MeasurePathComponent(id.LotID + QLatin1Char('_') + id.MeasureID + QLatin1Char('_') + id.SlotID + QStringLiteral(".CSV"));
}

QByteArray TMeasureForm::CsvHeader() const
{
    using measuremainform::CsvField;
    const TMeasureID& id = MeasureIDs;
    QString text;
    const auto line = [&text](const QString& s) { text += s + QStringLiteral("\r\n"); };
    line(QStringLiteral("Recipe Name,") + CsvField(MeasureRecipe.RecipeName));
    line(QStringLiteral("ProductID,") + CsvField(id.ProductID));
    line(QStringLiteral("LotID,") + CsvField(id.LotID));
    line(QStringLiteral("MeasureID,") + CsvField(id.MeasureID));
    line(QStringLiteral("SlotID,") + CsvField(id.SlotID));
    line(QStringLiteral("Comment,") + CsvField(id.Comment));
    line(QStringLiteral("Image Size,") + Format(QStringLiteral("%8.3f"), { MeasureRecipe.Pitch * 800.0 }));
    QString units = QStringLiteral("UNIT,LotNo,WaferNo,DATE,DieX,DieY,SubDieX,SubDieY");
    QString labels = QStringLiteral("LABEL,LotNo,WaferNo,DATE,DieX,DieY,SubDieX,SubDieY");
    const TMProcedureCtrl& procedures = *MeasureArea->ProcedureCtrl;
    for (int i = 0; i < procedures.Count(); ++i) {
        const TMProcedureData* p = procedures.GetItem(i);
        units += p->MeasureType == mkAngle ? QStringLiteral(",deg") : QStringLiteral(",um");
        labels += QLatin1Char(',') + CsvField(p->ProcedureName);
    }
    if (measureMode_ == 1 || measureMode_ == 2)
        labels += QStringLiteral(",WAFER INFO NAME,SEQUENCE NAME");
    line(units);
    line(labels);
    return text.toUtf8();
}

QByteArray TMeasureForm::CsvDataLine(bool error, const QString& errorText) const
{
    using measuremainform::CsvField;
    QString text = QStringLiteral("DATA,") + CsvField(MeasureIDs.LotID) + QLatin1Char(',') + CsvField(MeasureIDs.SlotID)
        + QLatin1Char(',') + FormatDateTime(QStringLiteral("yyyy mmm dd hh:mm"), Now())
        + Format(QStringLiteral(",%d,%d,%d,%d"),
            { AutoProcDieNoX(), AutoProcDieNoY(), AutoProcSubDieNoX(), AutoProcSubDieNoY() });
    if (error) {
        text += QLatin1Char(',') + CsvField(errorText);
    } else {
        const TMProcedureCtrl& procedures = *MeasureArea->ProcedureCtrl;
        for (int i = 0; i < procedures.Count(); ++i) {
            const TMProcedureData* p = procedures.GetItem(i);
            text += p->ResultMissing == 0 ? QLatin1Char(',') + Format(QStringLiteral("%8.3f"), { p->ResultValue })
                                          : QStringLiteral(",Error    ");
        }
    }
    if (measureMode_ == 1 || measureMode_ == 2)
        text += QLatin1Char(',') + CsvField(AutoProcPatternName()) + QLatin1Char(',') + CsvField(AutoProcRecipeName());
    return (text + QStringLiteral("\r\n")).toUtf8();
}

bool TMeasureForm::WriteResultCsv(bool error, const QString& errorText)
{
    if (!CkBox_CSVFile->Checked())
        return true;
    const QString file = ResolvePath(JoinPath(ResultFolder, ResultFileName));
    QByteArray content;
    if (QFileInfo::exists(file)) {
        // The header stays as the first run wrote it; a file that cannot be
        // read is never replaced by a new one.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        content = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return false;
    } else {
        content = CsvHeader();
    }
    content += CsvDataLine(error, errorText);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    return WriteFileAtomically(file, content);
}

QString TMeasureForm::ResultBaseName() const
{
    const QString folder = AutoProcRecipeDataFolder();
    if (folder.isEmpty() || folder == QLatin1String("None"))
        return QString();
    return ResultBaseName(folder, AutoProcPatternName(), AutoProcRecipeName());
}

QString TMeasureForm::ResultBaseName(const QString& folder, const QString& pattern, const QString& point)
{
    QString name = pattern + QLatin1Char('_') + point;
    name.replace(QChar(':'), QChar('_'));
    QString base = JoinPath(folder, MeasurePathComponent(name));
    // A drive letter's colon stays; any other becomes "_".
    for (qsizetype i = 2; i < base.size(); ++i)
        if (base[i] == QChar(':'))
            base[i] = QChar('_');
    return base;
}

QString TMeasureForm::SaveMatchFiles()
{
    const QString base = ResultBaseName();
    if (!ResultSave || base.isEmpty() || !QDir().mkpath(QFileInfo(MapWindowsPath(base)).absolutePath()))
        return QString();
    return ResultSave->SaveMatch(base) && ResultSave->SaveRepos(base) ? base : QString();
}

QString TMeasureForm::SaveCalcFiles()
{
    const QString base = ResultBaseName();
    if (!ResultSave || base.isEmpty() || !QDir().mkpath(QFileInfo(MapWindowsPath(base)).absolutePath()))
        return QString();
    return ResultSave->SaveCalc(base) ? base : QString();
}

bool TMeasureForm::LoadCalcFiles()
{
    const QString base = ResultBaseName();
    return ResultSave && !base.isEmpty() && ResultSave->LoadCalc(base);
}
