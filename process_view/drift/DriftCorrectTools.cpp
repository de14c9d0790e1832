// The drift window's hand tools: the drift data and parameter files saved
// under a chosen name, and the diagnostic buttons that run one piece of the
// analysis on the reference window and show what it sees.
#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QValueAxis>

#include "foundation/config/DebugSettings.h"
#include "foundation/config/KyrSysInfo.h"
#include "foundation/windows/ProcessView.h"
#include "platform/axscan/AxScanForm.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/Clock.h"
#include "platform/imaging/CvImage.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/StdCtrls.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/FactoryForm.h"
#include "processing/ProcControl.h"
#include "processing/ProgramFileDlg.h"

namespace driftcorrecttools
{

// Gives an empty string while KyrSysInfo is missing; paths built on it then begin with the
// backslash of their own suffix.
QString homePath()
{
    return KyrSysInfo ? KyrSysInfo->GetHomePath() : QString();
}

// "Program\Drift" of the common data location, made when missing.
QString driftFolder()
{
    const QString folder = ResolvePath(homePath() + QStringLiteral("\\Program\\Drift"));
    // mkpath also makes missing parent folders and succeeds on a folder that already exists, so it
    // can run before each dialog.
    QDir().mkpath(folder);
    return folder;
}


} // namespace driftcorrecttools

// The accumulated series is added before the plain one and showHistogram finds them again by that
// position, so the order of the two addSeries calls must stay.
void TFormDriftCorrect::buildHistogramChart()
{
    auto* chart = new QChart();
    chart->setTitle(QStringLiteral("Histogram"));
    chart->setTitleBrush(QBrush(Qt::blue));
    chart->legend()->hide();
    auto* accum = new QBarSet(QStringLiteral("AccumCount"));
    accum->setColor(Qt::green);
    auto* count = new QBarSet(QStringLiteral("Count"));
    count->setColor(Qt::red);
    auto* back = new QBarSeries();
    // Both width products come to 1.0, a full category, so neighbouring grey levels leave no gap.
    back->setBarWidth(0.02 * 50);
    back->append(accum);
    auto* front = new QBarSeries();
    front->setBarWidth(0.05 * 20);
    front->append(count);
    chart->addSeries(back);
    chart->addSeries(front);
    auto* x = new QBarCategoryAxis();
    QStringList levels;
    for (int i = 0; i < 256; ++i)
        levels << QString::number(i);
    x->append(levels);
    x->setLabelsVisible(false);
    auto* y = new QValueAxis();
    // The scale is fixed and showHistogram does not adapt it: bars above 500 are cut off at the
    // top.
    y->setRange(1, 500);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QBarSeries* s : { back, front }) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // The view takes ownership of the chart, and the panel owns the view. The size is copied once
    // and no layout follows it, so the panel must already have its final geometry.
    Chart_Histogram = new QChartView(chart, Panel_Histogram);
    Chart_Histogram->setObjectName(QStringLiteral("Chart_Histogram"));
    Chart_Histogram->setGeometry(0, 0, Panel_Histogram->width(), Panel_Histogram->height());
}

void TFormDriftCorrect::showHistogram()
{
    if (!Chart_Histogram)
        return;
    const QList<QAbstractSeries*> series = Chart_Histogram->chart()->series();
    // Guards the fixed indexes and the casts below, which rely on the accumulated series being 0
    // and the plain one 1.
    if (series.size() != 2)
        return;
    QBarSet* accum = static_cast<QBarSeries*>(series[0])->barSets().value(0);
    QBarSet* count = static_cast<QBarSeries*>(series[1])->barSets().value(0);
    QList<qreal> a;
    QList<qreal> c;
    a.reserve(256);
    c.reserve(256);
    for (size_t i = 0; i < 256; ++i) {
        c.append(FHistogram[i]);
        // Scaled down to share the fixed axis with the plain counts: an accumulated 10000 becomes
        // 500, the top of the chart.
        a.append(FAccumHist[i] / 20);
    }
    // The old bars must go first. Appending alone would put the new values at positions 256 and
    // up, and the 256 categories would keep showing the first histogram.
    accum->remove(0, accum->count());
    count->remove(0, count->count());
    accum->append(a);
    count->append(c);
}

// Target and count are written even for a failed result; only the position gives way to "N.G" when
// ok is false.
void TFormDriftCorrect::showCentroid(const driftanalysis::Centroid& c)
{
    Label_TargetCout->setCaption(Format(QStringLiteral("Tgt :%4.0f"), { c.target }));
    Label_OnCount->setCaption(Format(QStringLiteral("On  :%4d"), { c.count }));
    Label_CenterDisp->setCaption(c.ok ? QStringLiteral("(") + FormatFloat(QStringLiteral("0.00"), c.x)
                                            + QStringLiteral(":") + FormatFloat(QStringLiteral("0.00"), c.y)
                                            + QStringLiteral(")")
                                      : QStringLiteral("N.G"));
}

void TFormDriftCorrect::KyrBtn_SaveDriftDataClick(QObject* /*Sender*/)
{
    SaveDialog_DriftData.Name = QStringLiteral("SaveDialog_DriftData");
    SaveDialog_DriftData.Title = QStringLiteral("Drift Data Files");
    SaveDialog_DriftData.DefaultExt = QStringLiteral("csv");
    SaveDialog_DriftData.Filter = QStringLiteral("Drift Data Files |*.csv");
    SaveDialog_DriftData.InitialDir = driftcorrecttools::driftFolder();
    // The inner quotes keep "Drift" as literal text, since its letters could otherwise be read as
    // date codes. The name holds just the day, so a second save on that day proposes the same
    // file.
    SaveDialog_DriftData.FileName = FormatDateTime(QStringLiteral("\"Drift\"yymmdd"), Now());
    if (!SaveDialog_DriftData.Execute(this))
        return;
    QString why;
    if (!WriteFileAtomically(SaveDialog_DriftData.FileName, FDriftCsv, &why))
        ShowMessage(QStringLiteral("Can not write ") + SaveDialog_DriftData.FileName + QStringLiteral(": ") + why);
}

void TFormDriftCorrect::KyrBtn_ParameterSaveAsClick(QObject* /*Sender*/)
{
    // Edits write to Param when they are left, so a value still being typed has to be committed
    // before the record is saved.
    CommitFocusedEdit();
    OpenDialog_DriftFile.Name = QStringLiteral("OpenDialog_DriftFile");
    OpenDialog_DriftFile.Title = QStringLiteral("Drift Correction Parameter Files");
    OpenDialog_DriftFile.DefaultExt = QStringLiteral("dpf");
    OpenDialog_DriftFile.Filter = QStringLiteral("Drift Parameter File|*.dpf");
    OpenDialog_DriftFile.InitialDir = driftcorrecttools::driftFolder();
    TProgramFile* program = FactoryForm ? FactoryForm->FProgramFile.get() : nullptr;
    OpenDialog_DriftFile.FileName = program ? program->DriftCorrCond : QString();
    if (!OpenDialog_DriftFile.Execute(this))
        return;
    const QString chosen = OpenDialog_DriftFile.FileName;
    try {
        // Saving comes before the program and the labels are touched: if it throws, both keep
        // naming the previous file.
        SaveParameters(chosen);
    } catch (const Exception& e) {
        ShowMessage(e.Message());
        return;
    }
    if (program)
        program->DriftCorrCond = chosen;
    // Drops the folder and the last extension only, so "a.b.dpf" is shown as "a.b".
    const QString shown = QFileInfo(chosen).completeBaseName();
    if (KYRPropertyDlg_ProgramFile && KYRPropertyDlg_ProgramFile->Label_DriftData)
        KYRPropertyDlg_ProgramFile->Label_DriftData->setCaption(shown);
    ProcessViewSetDriftDataLabel(shown);
}

void TFormDriftCorrect::KyrBtn_GetOriginClick(QObject* /*Sender*/)
{
    TAxScanForm* c = scanControl();
    if (!realGrabber() || !c) {
        AcquireReferenceImage();
    } else {
        const intptr_t h = c->GetImageBitmap(FRefLeft, FRefTop, FRefW, FRefH);
        // The grey picture has to be taken while the handle is still held; the next line gives it
        // back.
        FRefPicture = imaging::GreyCopyOf(c->ImageOfHandle(h));
        c->ReleaseImageBitmap(h);
    }
    PaintBox_OrginalBitmap->update();
}

void TFormDriftCorrect::KyrBtn_GetMedianClick(QObject* /*Sender*/)
{
    SmoothReferenceImage();
    PaintBox_OrginalBitmap->update();
}

// Runs threshold, blob analysis and centroid once with the threshold from the spin edit.
// FBinPicture is composed before AnalyseBlobs gets the array, so the small box shows the
// threshold's result alone, while PaintBox_CalcResults draws FBinImage itself when it repaints.
void TFormDriftCorrect::KyrBtn_EdgeTraceClick(QObject* /*Sender*/)
{
    const int t = SpinEdit_Thresh->Value();
    const int size = Param.CalcSize;
    Binarize(t, 100);
    // The new image starts with undefined pixels; the loops set each one. Rows of FBinImage lie
    // kBinStride apart whatever the size, so pixel (3, 2) is element 2 * kBinStride + 3.
    FBinPicture = QImage(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            FBinPicture.setPixel(x, y,
                FBinImage[static_cast<size_t>(y * driftanalysis::kBinStride + x)] == 0 ? qRgb(255, 255, 255)
                                                                                        : qRgb(255, 0, 0));
    PaintBox_BinBitmap->update();
    Label_CurrenThresh->setCaption(QString::number(t));
    // Only looked at: the reference state stays as it is.
    if (!driftanalysis::AnalyseBlobs(FBinImage, size, Param.ExpReduceFilter)) {
        // Without a usable blob the centroid step is skipped, and the target and count labels keep
        // their earlier text.
        Label_CenterDisp->setCaption(QStringLiteral("N.G"));
        PaintBox_CalcResults->update();
        return;
    }
    const driftanalysis::Centroid c
        = driftanalysis::CalcCentroid(FBinImage, FRefPicture, FCalcMargin, t, size, FBestRatio, false);
    showCentroid(c);
    Label_CenterDisp->setCaption(QStringLiteral("(") + FormatFloat(QStringLiteral("0.00"), c.x) + QStringLiteral(":")
        + FormatFloat(QStringLiteral("0.00"), c.y) + QStringLiteral(")"));
    PaintBox_CalcResults->update();
}

void TFormDriftCorrect::KyrBtn_SaveClick(QObject* /*Sender*/)
{
    if (FRefPicture.empty())
        return;
    QImage picture = imaging::PictureOfGrey(FRefPicture);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString file = ResolvePath(driftcorrecttools::homePath() + QStringLiteral("\\Bitmap\\DriftTest.bmp"));
    QString why;
    // The picture is encoded in memory first, so a failed encoding never reaches the file. In that
    // case why is still empty and the message ends after the colon.
    if (!picture.save(&buffer, "BMP") || !WriteFileAtomically(file, bytes, &why))
        ShowMessage(QStringLiteral("Can not write ") + file + QStringLiteral(": ") + why);
}

void TFormDriftCorrect::KyrBtn_GetHistogramClick(QObject* /*Sender*/)
{
    MakeHistogram(true);
}

// Repaints whatever FindThresholdRange returns, so the box also shows the state an unsuccessful
// search leaves.
void TFormDriftCorrect::KyrBtn_GetThreshRangeClick(QObject* /*Sender*/)
{
    (void)FindThresholdRange(Param.CalcSize);
    PaintBox_CalcResults->update();
}
