#pragma once
// Shares one image-library application among all its users and keeps, per
// user, the ids of the buffers, child buffers, displays and projection
// results it allocated, so that they can be freed by id.

#include <cstdint>
#include <utility>
#include <vector>

#include <QRect>
#include <QString>

using MIL_ID = int32_t;

// Takes the shared application (allocating it for the first user).
void MilAppAlloc();
// Gives it back; the last user frees it.
void MilAppRelease();
// R spans the two corners given as (row A, column B) pairs.
void OrderedRect(int a1, int b1, int a2, int b2, QRect& r);

struct TMilDispIds {
    MIL_ID DispId = 0;
    MIL_ID BufId = 0;
};

class TMilManage
{
public:
    // Kind selects the library system: 0 Genesis, 1 VGA, 2 Meteor II digital,
    // 3 Meteor II, 4 Corona II, others VGA. The descriptor is not used.
    TMilManage(const void* descriptor, uint8_t kind, const QString& name);

    MIL_ID AllocBuffer(int sizeX, int sizeY, int type, int attribute);
    MIL_ID AllocImageBuffer(int sizeX, int sizeY) { return AllocBuffer(sizeX, sizeY, 8, 0x14); }
    // A window handle of 0 allocates nothing and returns 0.
    MIL_ID AllocDisplayBuffer(quintptr window, int sizeX, int sizeY, TMilDispIds& ids);
    // A rectangle with a negative corner or an empty side is reported and
    // replaced by the 200 × 200 child at (100, 100).
    MIL_ID AllocChild(MIL_ID parent, int x, int y, int w, int h);
    MIL_ID AllocChildRect(MIL_ID parent, const QRect& r)
    {
        return AllocChild(parent, r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1);
    }
    MIL_ID AllocProjResult(int entries);
    // Free an id of this manager and set it to 0; an unknown id is reported.
    void FreeBuf(MIL_ID& id);
    void FreeChild(MIL_ID& id);
    void FreeProjResult(MIL_ID& id);
    // Resizes 8-bit pixels, rows one after the other, to fill the destination.
    void ResizeImage(
        int interpolation, const uint8_t* source, uint8_t* dest, int sourceW, int sourceH, int destW, int destH);

    // Rotates source into dest about separate centres (measured from each
    // buffer's top-left corner, a pixel's middle at +0.5), bilinear.
    bool Rotate(MIL_ID source, MIL_ID dest, double angleDeg, double sourceCentreX, double sourceCentreY,
        double destCentreX, double destCentreY);
    // Row sums (angle 90) or column sums (angle 0) into a projection result.
    bool Project(MIL_ID source, MIL_ID result, double angleDeg);
    // Row (angle 90) or column (angle 0) sums of a rectangle of a buffer,
    // inclusive corners, straight into values; their number (0 when the
    // rectangle leaves the buffer or count is too small).
    int ProjectWindow(MIL_ID source, const QRect& r, double angleDeg, double* values, int count) const;
    // The projection result's entries as doubles; their number.
    int ProjResultValues(MIL_ID result, double* values, int count) const;
    // Pixels of one rectangle, rows one after the other.
    bool Get2d(MIL_ID buffer, int x, int y, int w, int h, uint8_t* data) const;
    // A pattern model of a rectangle of a buffer (freed with FreeModel), and
    // its search: the model centre found in the target with its score in percent.
    MIL_ID AllocModel(MIL_ID buffer, int x, int y, int w, int h);
    void FreeModel(MIL_ID& id);
    bool FindModel(MIL_ID model, MIL_ID target, double& x, double& y, double& score) const;

    [[nodiscard]] MIL_ID SystemId() const { return systemId_; }

    // Each entry: (unused, id) for buffers, children and results; (display, buffer) for displays.
    struct IdList {
        QString label;
        std::vector<std::pair<MIL_ID, MIL_ID>> entries;
    };
    [[nodiscard]] const IdList& Buffers() const { return buffers_; }
    [[nodiscard]] const IdList& Children() const { return children_; }
    [[nodiscard]] const IdList& Displays() const { return displays_; }
    [[nodiscard]] const IdList& ProjResults() const { return projResults_; }

private:
    void FreeFrom(IdList& list, MIL_ID& id, const char* what, bool result);

    IdList buffers_, children_, displays_, projResults_;
    std::vector<MIL_ID> plain_;
    MIL_ID systemId_ = 0;
    bool noClearDisplay_ = false;
};
