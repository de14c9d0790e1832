/*
 * Talks to the optical microscope over a serial port, keeps its points in memory and in a table,
 * and works out angles and centres for the wafer alignment. While the port is open a timer polls
 * it and raises OnArrived as long as bytes wait. RequestPoints sends the request and then
 * processes messages until GatherReply, the arrival side, has set Complete; the two share Buffer,
 * BufferLength, Started and Complete. Only a reply that parses in full replaces the points and the
 * table. The alignment routines at the end do not use the port.
 */
#include "foundation/link/InstrumentLink.h"
#include "linkage/om/SerialCom.h"

#include <cmath>
#include <numbers>

#include <QLoggingCategory>

#include "foundation/config/HomeFolder.h"
#include "foundation/link/KyrCom.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/map/DefectMap.h"
#include "linkage/om/OmReply.h"
#include "platform/base/Clock.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Exceptions.h"
#include "platform/base/IniFile.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsDeclarations.h"
#include "platform/base/SettingsReader.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Table.h"
#include "platform/db/TableOpenOrMake.h"
#include "stage/StageControl.h"

Q_LOGGING_CATEGORY(lcSerialCom, "kyr.linkage.om")

namespace
{
// A reply is waited for this many rounds of 100 ms.
constexpr int kOmReplyRounds = 100;
const QString kSerialSection = QStringLiteral("SERIAL_PORT");

// "COM<n>" names the device of port n; a port no key names is the one the
// platform gives for "COM<n>".
const settings::File kSerialPortFile {
    "SerialPort.ini",
    "TSerialCom",
    false,
    {
        { "SERIAL_PORT", "*", settings::Type::Text, "" },
    },
};
const settings::Declare kDeclareSerialPortFile(kSerialPortFile);
} // namespace

// --- TSerialCom ---

TSerialCom::TSerialCom(QObject* owner)
    : QObject(owner)
    , timer_(new TTimer(this))
{
    timer_->setInterval(interval_);
    // The poll stays off until Open has a working line.
    timer_->setEnabled(false);
    timer_->OnTimer = [this] { Poll(); };
}

TSerialCom::~TSerialCom()
{
    timer_->setEnabled(false);
    if (opened_ && line_)
        line_->Close();
}

void TSerialCom::SetInterval(int ms)
{
    interval_ = ms;
    timer_->setInterval(ms);
}

bool TSerialCom::Open()
{
    if (opened_)
        return true;
    SerialSettings s;
    s.baudRate = BaudRate;
    s.dataBits = ByteSize;
    // The casts carry over the bare enum numbers, so TStopBits and TParityType must list their
    // values in the same order as SerialStopBits and SerialParity.
    s.stopBits = static_cast<SerialStopBits>(StopBit);
    s.parity = static_cast<SerialParity>(Parity);
    s.xonXoff = XonXoff;
    s.rtsCts = RtsCts;
    s.dtrDsr = DtrDsr;
    s.binary = Binary;
    s.xonChar = XonChar;
    s.xoffChar = XoffChar;
    const QString device = DevicePath(ComID);
    line_ = device.isEmpty() ? OpenSerialLine(ComID) : MakeDeviceSerialLine(device);
    QString why;
    if (!line_ || !line_->Open(s, why)) {
        // Dropping the line makes a later write report a port that is not open, and lets the next
        // Open start afresh.
        line_.reset();
        throw EFOpenError(QStringLiteral("Cannot open file \"COM%1\". %2").arg(ComID).arg(why));
    }
    // Bytes queued before this moment belong to no request, so they go before the poll can raise
    // OnArrived for them.
    line_->Purge();
    timer_->setEnabled(true);
    opened_ = true;
    return true;
}

QString TSerialCom::SettingsPath()
{
    return JoinPath(KyrHomeFolder(), QStringLiteral("SerialPort.ini"));
}

QString TSerialCom::DevicePath(int comId)
{
    // Trimming makes a value of blanks count as no device, and Open then falls back to the port
    // number.
    return ReadTextSetting(IniFile(SettingsPath()), kSerialPortFile, kSerialSection, QStringLiteral("COM%1").arg(comId))
        .trimmed();
}

void TSerialCom::Close()
{
    timer_->setEnabled(false);
    if (opened_) {
        // SetOpened can raise the flag without any line behind it, so the line is tested on its
        // own.
        if (line_)
            line_->Close();
        line_.reset();
        opened_ = false;
    }
}

bool TSerialCom::WriteBuffer(const char* data, int count)
{
    // This text stands when there is no line, because the test below then never calls Write;
    // otherwise Write gets the chance to give its own reason.
    QString why = QStringLiteral("the port is not open");
    if (!line_ || !line_->Write(data, count, why))
        throw EInOutError(QStringLiteral("Write error on \"COM%1\": %2").arg(ComID).arg(why));
    return true;
}

bool TSerialCom::WriteString(const QByteArray& text) { return WriteBuffer(text.constData(), static_cast<int>(text.size())); }

bool TSerialCom::ReadBuffer(char* buffer, int count)
{
    // Asks for no more than is already waiting. The number of bytes read is not returned, so
    // callers take the count from InQueCount first.
    if (line_ && count > 0)
        (void)line_->Read(buffer, std::min<int64_t>(count, line_->BytesWaiting()));
    return true;
}

int TSerialCom::InQueCount()
{
    return line_ ? static_cast<int>(std::min<int64_t>(line_->BytesWaiting(), std::numeric_limits<int>::max())) : 0;
}

void TSerialCom::Poll()
{
    // Bytes the handler leaves unread raise it again at the next tick.
    if (opened_ && InQueCount() > 0 && OnArrived)
        OnArrived(this);
}

// --- TOmCvt ---

TOmCvt::TOmCvt(TSerialCom& serialCom, Table& tableOmData)
    : serialCom_(serialCom)
    , table_(tableOmData)
{
    OpenOmTable();
    if (!table_.Active())
        return;
    table_.First();
    // The count limit keeps the index inside the arrays when the table holds more than 21 rows.
    while (!table_.Eof() && Count < kMaxPoints) {
        X[Count] = table_.FieldByName(QStringLiteral("X")).AsFloat();
        Y[Count] = table_.FieldByName(QStringLiteral("Y")).AsFloat();
        Z[Count] = table_.FieldByName(QStringLiteral("Z")).AsFloat();
        // A stored point past the stage's travel would drive the stage
        // there: none of the stored points is used, and the table is left
        // as it is for the next request to replace.
        const QString why = omreply::PointOutOfRange(Count + 1, X[Count], Y[Count], Z[Count]);
        if (!why.isEmpty()) {
            qCWarning(lcSerialCom) << "the stored points of" << table_.FilePath() << "are not used:" << why;
            // Rows before the refused one are already in the arrays, so everything is cleared and
            // not just the current point.
            Count = 0;
            X = {};
            Y = {};
            Z = {};
            return;
        }
        ++Count;
        table_.Next();
    }
}

void TOmCvt::OpenOmTable()
{
    table_.Close();
    table_.SetDatabaseName(QStringLiteral("KyrDataBase"));
    table_.SetTableName(QStringLiteral("OmData.db"));
    // A damaged table is moved aside as ".bad" and reported before a fresh one is made.
    (void)OpenOrMakeTable(table_, [](Table& t) {
        TFieldDefs& f = t.FieldDefs();
        // The column order No, X, Y, Z matters: storePoints appends its values by position.
        f.Clear();
        f.Add(QStringLiteral("No"), TFieldType::ftInteger);
        for (const char* name : { "X", "Y", "Z" })
            f.Add(QString::fromLatin1(name), TFieldType::ftFloat);
        t.IndexDefs().Clear();
    });
}

void TOmCvt::DrainInput()
{
    // The count is taken anew after each read, since more bytes may arrive while earlier ones are
    // being dropped.
    for (int n = serialCom_.InQueCount(); n > 0; n = serialCom_.InQueCount()) {
        QByteArray scratch(n, '\0');
        serialCom_.ReadBuffer(scratch.data(), n);
    }
}

void TOmCvt::GatherReply()
{
    // Once the reply is whole, later bytes stay on the port until the next request drains them.
    if (Complete)
        return;
    // The first arrival after a request discards the previous reply; later arrivals append to what
    // is held, as a reply may come in several pieces.
    if (Started) {
        BufferLength = 0;
        Started = false;
    }
    const int waiting = serialCom_.InQueCount();
    // The waiting bytes are taken all together or not at all, and the total stays below 1024. A
    // full reply of 21 points needs 3 + 21 * 27 + 3 = 573 bytes.
    if (waiting + BufferLength < kBufferSize) {
        serialCom_.ReadBuffer(Buffer.data() + BufferLength, waiting);
        BufferLength += waiting;
    }
    Complete = omreply::IsComplete(Buffer.data(), BufferLength);
}

bool TOmCvt::RequestPoints()
{
    // Both flags are set before the request goes out, so the first bytes of the answer start a new
    // buffer.
    Started = true;
    Complete = false;
    try {
        DrainInput();
        serialCom_.WriteString(QByteArrayLiteral("AD\r\n"));
    } catch (const Exception& e) {
        // No reply can come to a request that did not go out.
        Complete = true;
        qCWarning(lcSerialCom) << "request not sent:" << e.Message();
        return false;
    }
    for (int round = 0; !Complete; ++round) {
        // 100 rounds of 100 ms give the microscope about ten seconds, plus the time spent on
        // messages.
        if (round >= kOmReplyRounds) {
            MessageBox(QStringLiteral("Could not Recieve Reply."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
            return false;
        }
        // The poll timer gets its turn here. Sleeping alone would hold up GatherReply, and
        // Complete would stay false until the rounds ran out.
        ProcessMessages();
        Sleep(100);
    }
    // This must come before Parse, which skips the header bytes and would not notice the error
    // code.
    if (Buffer[0] == omreply::kErrorCode) {
        MessageBox(QStringLiteral("Recieved Error Code from OM System"), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        return false;
    }
    // The points go into the arrays only once the whole reply has been read:
    // a reply refused half-way leaves the points the table holds.
    omreply::Points points;
    QString why;
    switch (omreply::Parse(Buffer.data(), BufferLength, points, why)) {
    case omreply::Result::BadField:
        MessageDlg(why, TMsgDlgType::mtError, mbOK);
        return false;
    case omreply::Result::TooFew:
        MessageBox(QStringLiteral("Not Enough Data."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
        return false;
    case omreply::Result::Points:
        break;
    }
    Count = points.count;
    // Whole arrays are assigned, so kMaxPoints here and in omreply must stay equal for this to
    // compile. Entries past Count become 0.
    X = points.x;
    Y = points.y;
    Z = points.z;
    storePoints();
    return true;
}

void TOmCvt::storePoints()
{
    if (!table_.Active())
        OpenOmTable();
    // Without a table the new points live in the arrays alone, and RequestPoints still returns
    // true.
    if (!table_.Active())
        return;
    TableBatch batch(table_);
    if (!table_.IsEmpty())
        table_.EmptyTable();
    // The stored No counts from 0, while the messages about points count from 1.
    for (int i = 0; i < Count; ++i)
        table_.AppendRecord({ i, X[static_cast<size_t>(i)], Y[static_cast<size_t>(i)], Z[static_cast<size_t>(i)] });
    batch.Commit();
}

// --- Routines of the alignment ---

double GetOrientDirecAngle(int code)
{
    switch (code) {
    case 0:
        return 270.0;
    case 1:
        return 0.0;
    case 2:
        return 90.0;
    case 3:
        return 180.0;
    // Code 4, the free direction, also lands here; CalcAlignRotation returns 0 for it before
    // asking for an angle.
    default:
        return 0.0;
    }
}

double CalcAlignRotation(
    Table& coarse, const QString& fieldX, const QString& fieldY, int orientDirec, double centreX, double centreY)
{
    // Records 4 and 5 are both needed; with fewer rows the answer is no rotation.
    if (!coarse.Active() || coarse.RecordCount() < 5)
        return 0.0;
    // The caller's place in the table is restored after the two records have been visited.
    const int64_t mark = coarse.Bookmark();
    double px[2] = {};
    double py[2] = {};
    for (int k = 0; k < 2; ++k) {
        coarse.SetRecNo(4 + k);
        px[k] = coarse.FieldByName(fieldX).AsFloat();
        py[k] = coarse.FieldByName(fieldY).AsFloat();
    }
    (void)coarse.GotoBookmark(mark);
    // The direction runs from the rotation centre to the midpoint between the two orientation
    // points.
    const double dx = (px[0] + px[1]) / 2.0 - centreX;
    const double dy = (py[0] + py[1]) / 2.0 - centreY;
    double a = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    // atan2 gives -180 to 180. Marks straight below the centre come out as -90 and must become 270
    // to meet the ranges below.
    if (a < 0.0)
        a += 360.0;
    // An angle less than 15 degrees from 90, 180 or 270 snaps to it; any other counts as 0. With
    // marks at 92 and direction 0 the result is 270 - 90 = 180.
    double snapped = 0.0;
    if (a > 75.0 && a < 105.0)
        snapped = 90.0;
    else if (a > 165.0 && a < 195.0)
        snapped = 180.0;
    else if (a > 255.0 && a < 285.0)
        snapped = 270.0;
    // The free direction has no mark to turn to.
    if (orientDirec == 4)
        return 0.0;
    // The difference is not brought into one turn: direction 1 with marks near 270 gives -270.
    return GetOrientDirecAngle(orientDirec) - snapped;
}

namespace
{
double serialComAlignRotation(const char* fx, const char* fy)
{
    // During start-up or without a controller there may be nothing to measure from, and the
    // rotation is then 0.
    if (!FormLinkageApp || !FormLinkageApp->TableCoarseAlignData || !KyrCom)
        return 0.0;
    return CalcAlignRotation(*FormLinkageApp->TableCoarseAlignData, QString::fromLatin1(fx), QString::fromLatin1(fy),
        static_cast<int>(FormLinkageApp->DefectMap->OrientDirec()), KyrCom->GetRotCenterX(), KyrCom->GetRotCenterY());
}
} // namespace

double CalcAlignRotationLink() { return serialComAlignRotation("LinkAddrX", "LinkAddrY"); }

double CalcAlignRotationStage() { return serialComAlignRotation("StageAddrX", "StageAddrY"); }

namespace
{
// The centre of an axis's travel (mm) between the limits the stage
// controller reports: half the stroke on a stage counted from 0, and still
// the middle of the travel on a stage counted from its centre. Half the
// stroke the stage window holds when the controller gives no travel.
double serialComStageCentre(uint8_t axis, double stroke)
{
    constexpr int32_t kReadCommon = 4;
    constexpr int32_t kLowerLimit = 4;
    constexpr int32_t kUpperLimit = 5;
    if (KyrCom) {
        try {
            double lower = 0.0;
            double upper = 0.0;
            KyrCom->StageParam(kReadCommon, axis, lower, kLowerLimit, 0);
            KyrCom->StageParam(kReadCommon, axis, upper, kUpperLimit, 0);
            // Limits that are equal, reversed or not finite count as no travel, and the stroke is
            // used instead.
            if (std::isfinite(lower) && std::isfinite(upper) && upper > lower)
                return (lower + upper) / 2000.0;
        } catch (const Exception& e) {
            qCWarning(lcSerialCom) << "stage travel not read:" << e.Message();
        }
    }
    return stroke / 2.0;
}
} // namespace

// With neither a reported travel nor a stage window the centre is 0.
double GetStageCenterX() { return serialComStageCentre(0, FormStageControl ? FormStageControl->GetMapRangeX() : 0.0); }

double GetStageCenterY() { return serialComStageCentre(1, FormStageControl ? FormStageControl->GetMapRangeY() : 0.0); }
