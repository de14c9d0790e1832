/*
 * Puts a thin layer over the ImageLibrary singleton. The application is shared through a use
 * count, while a manager allocates one library system and creates its buffers, displays,
 * projection results and models on it. Ids from the allocating calls go into per-kind lists, and
 * the matching free calls look them up there before releasing them; models are not listed. The
 * image operations pass straight through to the library.
 */
#include "screens/MilManage.h"

#include <algorithm>

#include "platform/base/Dialogs.h"
#include "platform/imaging/ImageLibrary.h"
#include "platform/imaging/MilCommonValue.h"

void MilAppAlloc()
{
    if (GetMilAppAllocVal() == 0) {
        SetMilAppAllocVal(ImageLibrary::instance().allocApplication());
        SetAppAllocCount(1);
    } else {
        IncAppAllocCount(1);
    }
}

// Each call must pair with one MilAppAlloc. Two users take the count to 1 and 2; their releases
// bring it to 1 and then 0, where the application is freed and its id zeroed so that a later
// MilAppAlloc allocates anew.
void MilAppRelease()
{
    if (IncAppAllocCount(-1) == 0) {
        ImageLibrary::instance().freeApplication(GetMilAppAllocVal());
        SetMilAppAllocVal(0);
    }
}

// The a values are rows and the b values columns, in either order: (50, 10) and (20, 90) give left
// 10, right 90, top 20, bottom 50. QRect corners are inclusive, so that is 81 columns wide.
void OrderedRect(int a1, int b1, int a2, int b2, QRect& r)
{
    r.setLeft(std::min(b1, b2));
    r.setRight(std::max(b1, b2));
    r.setTop(std::min(a1, a2));
    r.setBottom(std::max(a1, a2));
}

namespace
{

QString SystemDescriptor(uint8_t kind, double version)
{
    // Below version 6.0 there are just two names, so kinds 2 to 4 also end up with the VGA one.
    if (version < 6.0)
        return kind == 0 ? QStringLiteral("MDGenesisCommandDecoder") : QStringLiteral("MDVgaCommandDecoder");
    switch (kind) {
    case 0:
        return QStringLiteral("M_SYSTEM_GENESIS");
    case 2:
        return QStringLiteral("M_SYSTEM_METEOR_II_DIG");
    case 3:
        return QStringLiteral("M_SYSTEM_METEOR_II");
    case 4:
        return QStringLiteral("\\\\.\\M_SYSTEM_CORONA_II");
    default:
        return QStringLiteral("M_SYSTEM_VGA");
    }
}

} // namespace

TMilManage::TMilManage(const void*, uint8_t kind, const QString& name)
{
    auto& lib = ImageLibrary::instance();
    systemId_ = lib.allocSystem(SystemDescriptor(kind, lib.version()));
    buffers_.label = name + QStringLiteral(" B2 ");
    children_.label = name + QStringLiteral(" C2 ");
    projResults_.label = name + QStringLiteral(" Im ");
    displays_.label = name;
}

MIL_ID TMilManage::AllocBuffer(int sizeX, int sizeY, int type, int attribute)
{
    const MIL_ID id = ImageLibrary::instance().allocBuffer(systemId_, sizeX, sizeY, type, attribute);
    // An id of 0 means the allocation failed; it is not listed, and the caller has to check for
    // it.
    if (id != 0)
        buffers_.entries.emplace_back(0, id);
    return id;
}

MIL_ID TMilManage::AllocDisplayBuffer(quintptr window, int sizeX, int sizeY, TMilDispIds& ids)
{
    if (window == 0)
        return 0;
    auto& lib = ImageLibrary::instance();
    // The buffer enters the buffer list through AllocBuffer and the display list below, so FreeBuf
    // can find it.
    const MIL_ID buffer = AllocBuffer(sizeX, sizeY, 8, 0x400034);
    const MIL_ID display = lib.allocDisplay(
        systemId_, static_cast<int>(displays_.entries.size()), QStringLiteral("M_DEFAULT"), 0x10000000);
    if (!noClearDisplay_)
        lib.clear(buffer, 0.0);
    lib.selectWindow(display, buffer, window);
    displays_.entries.emplace_back(display, buffer);
    ids.DispId = display;
    ids.BufId = buffer;
    return buffer;
}

// Children have their own list: an id from here must go to FreeChild, as FreeBuf would not find
// it. Whether the rectangle fits the parent is not checked here.
MIL_ID TMilManage::AllocChild(MIL_ID parent, int x, int y, int w, int h)
{
    if (x < 0 || y < 0 || w <= 0 || h <= 0) {
        MessageDlg(QStringLiteral("Size Out of Range in AllocChild(%1 %2 %3 %4)").arg(x).arg(y).arg(w).arg(h),
            TMsgDlgType::mtError, mbOK);
        x = 100;
        y = 100;
        w = 200;
        h = 200;
    }
    const MIL_ID id = ImageLibrary::instance().allocChild(parent, x, y, w, h);
    if (id != 0)
        children_.entries.emplace_back(0, id);
    return id;
}

MIL_ID TMilManage::AllocProjResult(int entries)
{
    const MIL_ID id = ImageLibrary::instance().allocProjectionResult(systemId_, entries, 0x4000);
    projResults_.entries.emplace_back(0, id);
    return id;
}

// A listed id is released, removed and set to 0, so freeing the same variable again does nothing.
// An id of 0 that is not listed passes silently, a non-zero one brings a message and keeps its
// value, and an empty list returns at once without a message.
void TMilManage::FreeFrom(IdList& list, MIL_ID& id, const char* what, bool result)
{
    if (list.entries.empty())
        return;
    const auto it
        = std::find_if(list.entries.begin(), list.entries.end(), [&](const auto& e) { return e.second == id; });
    if (it != list.entries.end()) {
        // Projection results need a different library call from buffers and children.
        if (result)
            ImageLibrary::instance().freeResult(id);
        else
            ImageLibrary::instance().freeBuffer(id);
        list.entries.erase(it);
        id = 0;
        return;
    }
    if (id != 0)
        MessageDlg(QStringLiteral("Cannot Find  Mil Id (%1)").arg(QString::fromLatin1(what)),
            TMsgDlgType::mtInformation, mbOK);
}

void TMilManage::FreeBuf(MIL_ID& id)
{
    FreeFrom(buffers_, id, "FrreBuf", false);
}
void TMilManage::FreeChild(MIL_ID& id)
{
    FreeFrom(children_, id, "FrreChild", false);
}
void TMilManage::FreeProjResult(MIL_ID& id)
{
    FreeFrom(projResults_, id, "FrreProj", true);
}

// The caller provides sourceW * sourceH bytes to read and room for destW * destH bytes: 640 x 480
// to 320 x 240 reads 307200 and writes 76800. Both working buffers are freed at the end, so the
// buffer list does not grow with use.
void TMilManage::ResizeImage(
    int interpolation, const uint8_t* source, uint8_t* dest, int sourceW, int sourceH, int destW, int destH)
{
    auto& lib = ImageLibrary::instance();
    MIL_ID src = AllocImageBuffer(sourceW, sourceH);
    MIL_ID dst = AllocImageBuffer(destW, destH);
    lib.put(src, 0, 0, sourceW, sourceH, source);
    lib.resize(src, dst, -1.0, -1.0, interpolation);
    lib.get(dst, 0, 0, destW, destH, dest);
    FreeBuf(src);
    FreeBuf(dst);
}

bool TMilManage::Rotate(MIL_ID source, MIL_ID dest, double angleDeg, double sourceCentreX, double sourceCentreY,
    double destCentreX, double destCentreY)
{
    return ImageLibrary::instance().rotate(source, dest, angleDeg, sourceCentreX, sourceCentreY, destCentreX,
        destCentreY, ImageLibrary::kBilinear);
}

bool TMilManage::Project(MIL_ID source, MIL_ID result, double angleDeg)
{
    return ImageLibrary::instance().project(source, result, angleDeg);
}

int TMilManage::ProjectWindow(MIL_ID source, const QRect& r, double angleDeg, double* values, int count) const
{
    // The + 1 turns inclusive corners into sizes: columns 10 to 19 are 10 wide.
    return ImageLibrary::instance().projectWindow(
        source, r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1, angleDeg, values, count);
}

int TMilManage::ProjResultValues(MIL_ID result, double* values, int count) const
{
    return ImageLibrary::instance().resultValues(result, values, count);
}

bool TMilManage::Get2d(MIL_ID buffer, int x, int y, int w, int h, uint8_t* data) const
{
    return ImageLibrary::instance().get(buffer, x, y, w, h, data);
}

// The id is not kept in a list, so the caller alone holds it and must hand it to FreeModel.
MIL_ID TMilManage::AllocModel(MIL_ID buffer, int x, int y, int w, int h)
{
    return ImageLibrary::instance().allocModel(systemId_, buffer, x, y, w, h);
}

void TMilManage::FreeModel(MIL_ID& id)
{
    if (id != 0)
        ImageLibrary::instance().freeModel(id);
    id = 0;
}

bool TMilManage::FindModel(MIL_ID model, MIL_ID target, double& x, double& y, double& score) const
{
    return ImageLibrary::instance().findModel(model, target, x, y, score);
}
