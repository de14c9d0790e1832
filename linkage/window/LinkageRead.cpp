// Reading inspection data into the linkage window's tables: an inspection
// list (".ldf") through the list converter, any other file through the
// defect-conversion library. The defects go in as one transaction, the
// defect table's indexes made once they are all in; a file that cannot be
// read leaves the tables as they were.

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QLoggingCategory>

#include "foundation/config/KyrSysInfo.h"
#include "foundation/config/WaferAlignValues.h"
#include "foundation/numeric/CheckedNumber.h"
#include "foundation/windows/MainStrip.h"
#include "foundation/windows/ProcPlanningWindow.h"
#include "linkage/DefectCvt.h"
#include "linkage/FormEditAlignPoints.h"
#include "linkage/FormSelectWafer.h"
#include "linkage/KrfEditor.h"
#include "linkage/LDFConvertForm.h"
#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/MessageWindows.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/SerialCom.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableModel.h"
#include "platform/defectconvert/DefectConvert.h"
#include "platform/base/Paths.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/StdCtrls.h"

Q_LOGGING_CATEGORY(lcLinkageRead, "kyr.linkage.read")

namespace
{
constexpr int kEquipLdf = 96;
constexpr int kEquipKrf = 0;
constexpr int kEquipOmFile = 98;

double linkageRound(double v, double scale) { return static_cast<double>(Round(v * scale)) / scale; }

// The size letters of some tools as class numbers.
QString linkageClass(const QString& cls)
{
    if (cls == QLatin1String("S"))
        return QStringLiteral("1");
    if (cls == QLatin1String("M"))
        return QStringLiteral("2");
    if (cls == QLatin1String("L"))
        return QStringLiteral("3");
    return cls;
}

// The wafers of the converted file, one line each for the operator's choice.
QStringList linkageWaferList(TDefectCvt& cvt, defectconvert::DefectConvertLib& lib)
{
    QStringList lines;
    for (int i = 0; i < cvt.GetDataCnt(); ++i) {
        if (cvt.Convert(i) != 1)
            break;
        lines << QStringLiteral("Slot %1   Wafer ID %2   Lot ID %3   %4 defects")
                     .arg(QString::number(lib.GetSlotID()), QString::fromLatin1(lib.GetWaferID()),
                         QString::fromLatin1(lib.GetLotID()), QString::number(cvt.GetDefectCnt()));
    }
    return lines;
}

void linkageAppendWafer(Table& w, const QVariantList& values)
{
    w.Append();
    static const char* const kFields[] = { "OrientType", "OrientDirec", "WaferSize", "DiePitchX", "DiePitchY",
        "OrgOffsetX", "OrgOffsetY", "SubDiePitchX", "SubDiePitchY", "DateTime", "LotID", "WaferID", "SlotID",
        "EquipID", "FileName", "WaferType" };
    for (int i = 0; i < values.size(); ++i)
        w.FieldByName(QString::fromLatin1(kFields[i])).SetValue(values[i]);
    w.Post();
}

// The maps of the other windows that show the wafer read here: the main
// window's, the planning wizard's and the active-die-map window's.
std::vector<TDefectMap*> otherMaps()
{
    std::vector<TDefectMap*> maps;
    for (TDefectMap* m : { MainDefectMap(),
             ProcPlanningDefectMap(),
             FormActiveDieMap ? FormActiveDieMap->DefectMap : nullptr })
        if (m)
            maps.push_back(m);
    return maps;
}
} // namespace

void TFormLinkageApp::SetReadProgress(int percent)
{
    // Pending messages are served when the gauge moves, at most a hundred
    // times a read, so that a long file costs no round per record.
    if (!FormMessage || !FormMessage->isVisible() || FormMessage->GaugeMessage->Progress() == percent)
        return;
    FormMessage->GaugeMessage->setProgress(percent);
    ProcessMessages();
}

TFormKrfEditor* TFormLinkageApp::KrfEditor()
{
    if (!FormKrfEditor) {
        ownKrfEditor_ = std::make_unique<TFormKrfEditor>();
        FormKrfEditor = ownKrfEditor_.get();
    }
    return FormKrfEditor;
}

void TFormLinkageApp::BtnReadDataClick(QObject*)
{
    // The operator picks this empty file to read the points the optical
    // microscope holds.
    const QString root = MapWindowsPath(QStringLiteral("C:\\"));
    const QString marker = JoinPath(root, QStringLiteral("OmLinkage"));
    if (!QFileInfo::exists(marker)) {
        QFile f(marker);
        if (!f.open(QIODevice::WriteOnly))
            qCWarning(lcLinkageRead) << "no OmLinkage entry:" << f.errorString();
    }
    TOpenDialog dialog;
    dialog.Name = QStringLiteral("OpenDialogDefectData");
    dialog.Title = QStringLiteral("Select Defect Data Path.");
    dialog.Filter = QStringLiteral("VRT Files (*.omf)|*.omf|All Files (*.*)|*.*");
    dialog.FilterIndex = 2;
    const QString import = KrfEditor()->GetImportPath();
    dialog.InitialDir = import.isEmpty() ? root : MapWindowsPath(import);
    if (!dialog.Execute(this))
        return;
    (void)ReadDefectFile(dialog.FileName, kAskForWafer);
}

bool TFormLinkageApp::ReadDefectFile(const QString& fileName, int waferIndex)
{
    // The path box names the file the tables show: a refused file leaves
    // the one loaded before.
    const QString loadedPath = EditDefaultPath->Text();
    EditDefaultPath->setText(fileName);
    DefectMap->SetSelectedID(-1);
    DefectMap->HideDieMarker();
    Table& defects = *TableDefectData;
    Table& wafer = *TableWaferData;
    if (!defects.Active() || !wafer.Active())
        OpenTables();
    if (!defects.Active() || !wafer.Active())
        return false;
    // The wait window and its gauge show while the file is read.
    if (FormMessage) {
        FormMessage->PlaceBy = BtnReadData;
        FormMessage->GaugeMessage->setProgress(0);
        FormMessage->show();
        FormMessage->raise();
    }
    // The new wafer replaces the old one only once it is wholly read: until
    // then both tables' changes are one transaction each, and a file that is
    // refused leaves the previous wafer as it was.
    std::optional<TableBatch> defectsBatch(std::in_place, defects);
    std::optional<TableBatch> waferBatch(std::in_place, wafer);
    // The grid shows the defects once they are all in (or the earlier ones
    // are back), not laid out again at every record.
    TableModel::ControlsDisabled gridHeld(*DataSourceDefectData);
    defects.EmptyTable();
    wafer.EmptyTable();
    // No map draws a wafer that is half read.
    DefectMap->hide();
    ProcessMessages();
    std::vector<TDefectMap*> shownMaps;
    for (TDefectMap* m : otherMaps()) {
        if (m->isHidden())
            continue;
        shownMaps.push_back(m);
        m->hide();
        ProcessMessages();
    }
    DefectMap->SetWaferType(TWaferType::wtCircle);

    bool read = false;
    // The result file as the conversion read it: the review's copy is made
    // from these bytes, so the file is read once.
    QByteArray resultBytes;
    bool noWaferChosen = false;
    bool dieFlags = false;
    double pitchX = 0.0;
    double pitchY = 0.0;
    try {
        const QFileInfo info(fileName);
        if (info.fileName() == QLatin1String("OmLinkage")) {
            read = ReadOmLinkage();
        } else if (info.suffix() == QLatin1String("omf")) {
            if (ReadOmFile(fileName)) {
                OrientDirecIndex = 2;
                ComboOrientDirec->setItemIndex(2);
                DefectMap->BeginUpdate();
                DefectMap->SetDiePitchX(0.0);
                DefectMap->SetDiePitchY(0.0);
                // The microscope's coordinates are the stage's, less the system's offsets.
                if (KyrSysInfo) {
                    DefectMap->SetOrgOffsetX(DefectMap->OrgOffsetX() + appvalues::OffsetX());
                    DefectMap->SetOrgOffsetY(DefectMap->OrgOffsetY() + appvalues::OffsetY());
                }
                DefectMap->SetSubDiePitchX(0.0);
                DefectMap->SetSubDiePitchY(0.0);
                DefectMap->EndUpdate();
                const std::pair<TEdit*, double> edits[] = { { EditDiePitchX, 0.0 }, { EditDiePitchY, 0.0 },
                    { EditOrgOffsetX, DefectMap->OrgOffsetX() }, { EditOrgOffsetY, DefectMap->OrgOffsetY() },
                    { EditSubDiePitchX, 0.0 }, { EditSubDiePitchY, 0.0 }, { EditRefOffsetX, 0.0 },
                    { EditRefOffsetY, 0.0 } };
                for (const auto& [edit, v] : edits)
                    edit->setText(Format(QStringLiteral("%10.5f"), { v }));
                linkageAppendWafer(wafer,
                    { std::max(0, ComboOrientType->ItemIndex()), 2, StrToCheckedFloatDef(ComboWaferSize->Text().trimmed(), 0.0),
                        0.0, 0.0, DefectMap->OrgOffsetX(), DefectMap->OrgOffsetY(), 0.0, 0.0, QString(),
                        QStringLiteral("OmLink"), QStringLiteral("OmLink"), -1, kEquipOmFile, fileName,
                        static_cast<int>(DefectMap->WaferType()) });
                SetEquipment(kEquipOmFile);
                TextSlotID->setCaption(QString());
                ApplyWaferInfo();
                read = true;
            }
        } else if (info.suffix() == QLatin1String("ldf")) {
            if (!FormLDFConverter)
                FormLDFConverter = new TFormLDFConverter(this);
            TFormLDFConverter& ldf = *FormLDFConverter;
            if (ldf.ConvertLdfFile(fileName)) {
                OrientDirecIndex = 0;
                ComboOrientType->setItemIndex(0);
                ComboOrientDirec->setItemIndex(0);
                DefectMap->BeginUpdate();
                DefectMap->SetWaferType(TWaferType::wtSquare);
                DefectMap->SetWaferSize(ldf.GetSampleSize());
                DefectMap->SetDiePitchX(0.0);
                DefectMap->SetDiePitchY(0.0);
                DefectMap->SetOrgOffsetX(0.0);
                DefectMap->SetOrgOffsetY(0.0);
                DefectMap->SetSubDiePitchX(0.0);
                DefectMap->SetSubDiePitchY(0.0);
                DefectMap->EndUpdate();
                ComboWaferSize->setText(Format(QStringLiteral("%6.1f"), { ldf.GetSampleSize() }));
                for (TEdit* e : { EditDiePitchX, EditDiePitchY, EditSubDiePitchX, EditSubDiePitchY, EditOrgOffsetX,
                         EditOrgOffsetY, EditRefOffsetX, EditRefOffsetY })
                    e->setText(Format(QStringLiteral("%10.5f"), { 0.0 }));
                // The list's own name: the conversion library's would be that of an earlier file.
                linkageAppendWafer(wafer,
                    { 0, 0, linkageRound(ldf.GetSampleSize(), 10.0), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, QString(),
                        ldf.GetLotID(), ldf.GetWaferID(), -1, kEquipLdf, fileName, 1 });
                SetEquipment(kEquipLdf);
                TextSlotID->setCaption(QString());
                TableBulkAppend rows(defects);
                for (int i = 0; i < ldf.GetCount(); ++i) {
                    rows.Append({ i + 1, ldf.GetX(i), ldf.GetY(i), 0.0, ldf.GetSizeX(i), ldf.GetSizeY(i),
                        Format(QStringLiteral("%5d"), { ldf.GetClassCode(i) }) });
                    SetReadProgress(i * 100 / ldf.GetCount());
                }
                // The alignment points follow the list as review points of class 255.
                const int points = FormEditAlignPoints ? FormEditAlignPoints->GetPointCount() : 0;
                for (int j = 1; j <= points; ++j)
                    rows.Append({ ldf.GetCount() + j, FormEditAlignPoints->GetPointX(j),
                        FormEditAlignPoints->GetPointY(j), 0.0, 0.0, 0.0, Format(QStringLiteral("%5d"), { 255 }) });
                rows.Finish();
                ApplyWaferInfo();
                read = true;
            }
        } else {
            TDefectCvt& cvt = *DefectCvt;
            defectconvert::DefectConvertLib& lib = defectconvert::DefectConvertLib::Instance();
            const bool recognised = cvt.PreConvert(fileName) == 1 && cvt.GetDataCnt() >= 1;
            resultBytes = lib.TakeFileBytes();
            if (recognised && waferIndex == kAskForWafer)
                waferIndex = cvt.GetDataCnt() > 1 ? AskForWafer(this, fileName, linkageWaferList(cvt, lib)) : 0;
            noWaferChosen = recognised && waferIndex < 0;
            if (recognised && waferIndex >= 0 && cvt.Convert(waferIndex) == 1) {
                cvt.GetDiePitch(pitchX, pitchY);
                pitchX = std::fabs(pitchX);
                pitchY = std::fabs(pitchY);
                double ox = 0.0;
                double oy = 0.0;
                cvt.GetOrgOffset(ox, oy);
                const int count = static_cast<int>(lib.Current().defects.size());
                DefectMap->SetSubDiePitchX(0.0);
                DefectMap->SetSubDiePitchY(0.0);
                linkageAppendWafer(wafer,
                    { lib.GetOrientType(), 0, cvt.GetWaferSize(), pitchX, pitchY, ox, oy, 0.0, 0.0,
                        QString::fromLatin1(lib.GetDateTime()), QString::fromLatin1(lib.GetLotID()),
                        QString::fromLatin1(lib.GetWaferID()), lib.GetSlotID(), lib.GetEquipID(),
                        QString::fromLocal8Bit(lib.GetDefectFile()), static_cast<int>(DefectMap->WaferType()) });
                OrientDirecIndex = 0;
                ComboOrientType->setItemIndex(lib.GetOrientType());
                ComboOrientDirec->setItemIndex(lib.GetOrientDirec());
                ComboWaferSize->setText(Format(QStringLiteral("%8.3f"), { cvt.GetWaferSize() }));
                const std::pair<TEdit*, double> edits[] = { { EditDiePitchX, pitchX }, { EditDiePitchY, pitchY },
                    { EditOrgOffsetX, ox }, { EditOrgOffsetY, oy }, { EditSubDiePitchX, DefectMap->SubDiePitchX() },
                    { EditSubDiePitchY, DefectMap->SubDiePitchY() }, { EditRefOffsetX, 0.0 }, { EditRefOffsetY, 0.0 } };
                for (const auto& [edit, v] : edits)
                    edit->setText(Format(QStringLiteral("%10.5f"), { v }));
                SetEquipment(lib.GetEquipID());
                TextSlotID->setCaption(Format(QStringLiteral("%d"), { lib.GetSlotID() }));
                // The converted data set is read in place, one record reused
                // for every defect: a bare wafer holds a million. A wafer's
                // defects share a few classes: each class's text is made once.
                const std::vector<defectconvert::Defect>& list = lib.Current().defects;
                QHash<int32_t, QString> classTexts;
                QVariantList record { 0, 0.0, 0.0, 0.0, 0.0, 0.0, QString() };
                TableBulkAppend rows(defects);
                for (int i = 0; i < count; ++i) {
                    const defectconvert::Defect& d = list[static_cast<size_t>(i)];
                    // Sizes in micrometres, as the conversion gives them.
                    const double x = d.x;
                    const double y = d.y;
                    const double a = d.sizeA * 1000.0;
                    const double b = d.sizeB * 1000.0;
                    // Positions and sizes (mm) past any wafer, or no numbers,
                    // would overflow where they are rounded to the tables' places.
                    constexpr double kLimitMm = 1.0e6;
                    for (const double v : { x, y, a, b })
                        if (!(std::fabs(v) <= kLimitMm))
                            throw Exception(QStringLiteral("defect %1 has a position or size out of range (%2; limit %3 mm)")
                                                .arg(d.id)
                                                .arg(FloatToStr(v), FloatToStr(kLimitMm)));
                    const auto size = [](double v) { return v * 1000.0 < 0.001 ? 0.0 : linkageRound(v, 1000.0); };
                    auto text = classTexts.constFind(d.classNumber);
                    if (text == classTexts.constEnd())
                        text = classTexts.insert(d.classNumber,
                            Format(QStringLiteral("%5s"), { linkageClass(QString::number(d.classNumber)) }));
                    record[0].setValue(d.id);
                    record[1].setValue(linkageRound(x, 10000.0));
                    record[2].setValue(linkageRound(y, 10000.0));
                    record[4].setValue(size(a));
                    record[5].setValue(size(b));
                    record[6] = *text;
                    rows.Append(record);
                    SetReadProgress(i * 100 / count);
                }
                rows.Finish();
                read = true;
                dieFlags = lib.GetDieEnableFlag() == 1 && pitchX > 0.0 && pitchY > 0.0;
            } else if (!noWaferChosen) {
                qCInfo(lcLinkageRead) << "not read:" << fileName << lib.LastError();
                const QString why = lib.LastError().trimmed();
                MessageDlg(QStringLiteral("Can not read %1: %2")
                               .arg(fileName, why.isEmpty() ? QStringLiteral("it is no inspection result file") : why),
                    TMsgDlgType::mtError, mbOK);
            }
        }
    } catch (const std::exception& e) {
        // A file the tables refuse (two defects of one ID, say) is read not at all.
        read = false;
        MessageDlg(QStringLiteral("Can not read %1: %2").arg(fileName, QString::fromUtf8(e.what())),
            TMsgDlgType::mtError, mbOK);
    }
    // The microscope's port is left closed whatever happened to the read.
    if (SerialCom->Opened())
        SerialCom->Close();
    if (read) {
        defectsBatch->Commit();
        waferBatch->Commit();
    }
    defectsBatch.reset();
    waferBatch.reset();
    gridHeld.Release();
    if (!read) {
        // The wafer read before comes back, with its controls and its path
        // (also when the operator chose no wafer of the new file).
        EditDefaultPath->setText(loadedPath);
        SetEquipment(wafer.IsEmpty() ? 100 : wafer.FieldByName(QStringLiteral("EquipID")).AsInteger());
    }

    KrfEditor()->SetImportPath(QFileInfo(fileName).absolutePath());
    if (FormMessage)
        FormMessage->GaugeMessage->setProgress(FormMessage->GaugeMessage->MaxValue());
    defects.First();
    TextDefectNumber->setCaption(Format(QStringLiteral("%d"), { defects.RecordCount() }));
    if (FormMessage) {
        FormMessage->hide();
        FormMessage->GaugeMessage->setProgress(0);
    }
    DefectMap->LoadWaferData();
    DefectMap->LoadDefects();
    if (read)
        ComboChange(ComboOrientDirec);
    if (dieFlags) {
        defectconvert::DefectConvertLib& lib = defectconvert::DefectConvertLib::Instance();
        Table& dies = *TableDieMap;
        const TWaferData& g = DefectMap->WaferData();
        TableBatch batch(dies);
        dies.EmptyTable();
        for (int r = g.StartY; r < g.StartY + g.CountY; ++r) {
            QString line(g.CountX, QLatin1Char('0'));
            for (int c = g.StartX; c < g.StartX + g.CountX; ++c)
                if (g.FindDieAt(c * pitchX + pitchX / 2.0, r * pitchY + pitchY / 2.0) >= 0
                    && lib.GetDieLineInfo(c, r) == 1)
                    line[c - g.StartX] = QLatin1Char('1');
            dies.AppendRecord({ g.CountX, g.CountY, g.StartX, g.StartY, line });
        }
        batch.Commit();
    }
    DefectMap->LoadDieMap();
    DefectMap->show();
    DefectMap->update();
    for (TDefectMap* m : shownMaps) {
        m->Reload();
        m->show();
    }
    if (read && InspectionKind == kEquipKrf && KrfEditor()->ImportKrfFile(fileName, resultBytes))
        KrfEditor()->ClearEditData();
    return read;
}
