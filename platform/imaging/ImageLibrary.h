#pragma once
// The image library the imaging code calls: an application,
// systems, image buffers with child buffers that share their parent's pixels,
// displays, projection results, and the operations the program uses (clear,
// put/get, resize, file import/export, erosion and opening). Everything is
// kept in this process on OpenCV matrices; ids are 32-bit and 0 means none.
// All calls come from the GUI thread.

#include <cstdint>
#include <map>
#include <vector>

#include <QRgb>
#include <QString>
#include <QVector>
#include <opencv2/core.hpp>

class ImageLibrary
{
public:
    using Id = int32_t;

    // Buffer types (bits per pixel, unsigned) and the file format the program uses.
    static constexpr int kType8 = 8;
    static constexpr int kType16 = 16;
    static constexpr int kType32 = 32;
    static constexpr int kFormatBmp = 4;
    // Morphology modes: grey-level (minimum/maximum) or binary (non-zero is set).
    static constexpr int kGrayscale = 0x200;
    static constexpr int kBinary = 0x1000;
    // Resize interpolations; anything else is bilinear.
    static constexpr int kNearest = 0x40;
    static constexpr int kBilinear = 0x08;
    static constexpr int kBicubic = 0x10;

    static ImageLibrary& instance();

    // The library version the manager asks for.
    [[nodiscard]] double version() const { return 9.0; }

    [[nodiscard]] Id allocApplication();
    void freeApplication(Id app);
    [[nodiscard]] Id allocSystem(const QString& descriptor);
    [[nodiscard]] QString systemDescriptor(Id system) const;

    // A zero-filled buffer; 0 when the type or size is not supported.
    [[nodiscard]] Id allocBuffer(Id system, int sizeX, int sizeY, int type, long attribute);
    // A child sharing the parent's pixels; 0 when the rectangle leaves the parent.
    [[nodiscard]] Id allocChild(Id parent, int x, int y, int w, int h);
    // Frees a buffer or child; false for an unknown id.
    bool freeBuffer(Id buffer);

    // Displays are recorded with the buffer and window they were given; this
    // process has no display hardware that would show them.
    [[nodiscard]] Id allocDisplay(Id system, int number, const QString& descriptor, long initFlag);
    void selectWindow(Id display, Id buffer, quintptr window);

    [[nodiscard]] Id allocProjectionResult(Id system, int entries, int type);
    bool freeResult(Id result);

    void clear(Id buffer, double value);
    // Rows one after the other, one element per pixel of the buffer's type.
    bool put(Id buffer, int x, int y, int w, int h, const void* data);
    bool get(Id buffer, int x, int y, int w, int h, void* data) const;
    // Factors below 0 fill the destination.
    bool resize(Id source, Id dest, double factorX, double factorY, int interpolation);

    // Reads a picture file into a new 8-bit buffer (indexed pictures give
    // their indices, others their grey level); 0 when it cannot be read.
    [[nodiscard]] Id importFile(const QString& fileName, int format, Id system);
    // Writes an 8-bit buffer as an 8-bit picture, keeping the palette of an
    // imported picture; the file is replaced only when writing succeeded.
    bool exportFile(const QString& fileName, int format, Id buffer) const;

    // Rotates source into dest by angleDeg (counter-clockwise on the screen)
    // so that the source centre lands on the destination centre. Centres are
    // measured from a buffer's top-left corner, a pixel's middle lying at +0.5,
    // so the middle of a w-pixel row is w / 2. Bilinear unless kNearest;
    // pixels from outside the source are 0.
    bool rotate(Id source, Id dest, double angleDeg, double sourceCentreX, double sourceCentreY, double destCentreX,
        double destCentreY, int interpolation);
    // Sums the pixels into the result: angle 0 gives one sum per column,
    // 90 one per row. false when the result has fewer entries than sums.
    bool project(Id source, Id result, double angleDeg);
    // Sums of the rectangle of a buffer straight into values (one per row for
    // angle 90, per column for 0), without a child or a result: at most
    // count of them; their number, 0 when the rectangle leaves the buffer.
    int projectWindow(Id source, int x, int y, int w, int h, double angleDeg, double* values, int count) const;
    // The result's entries as doubles (at most count of them); their number.
    int resultValues(Id result, double* values, int count) const;

    // A pattern model: a copy of the rectangle of the buffer.
    [[nodiscard]] Id allocModel(Id system, Id buffer, int x, int y, int w, int h);
    bool freeModel(Id model);
    // Searches the model in the target; the best place's model centre
    // ((size - 1) / 2 from its top-left pixel), sub-pixel, and its score in
    // percent. false when the target is smaller than the model.
    bool findModel(Id model, Id target, double& x, double& y, double& score) const;

    bool erode(Id source, Id dest, int iterations, int procMode);
    bool dilate(Id source, Id dest, int iterations, int procMode);
    // Erosion then dilation, each the given number of times.
    bool open(Id source, Id dest, int iterations, int procMode);

    // The pixels of a buffer (a view sharing them), empty for an unknown id.
    [[nodiscard]] cv::Mat mat(Id buffer) const;
    [[nodiscard]] bool exists(Id id) const;
    [[nodiscard]] int bufferCount() const { return static_cast<int>(buffers_.size()); }
    [[nodiscard]] int applicationCount() const { return static_cast<int>(applications_.size()); }

private:
    ImageLibrary() = default;
    Id nextId() { return ++lastId_; }
    bool morphology(Id source, Id dest, int iterations, int procMode, bool erodeFirst, bool both);

    struct Buffer {
        cv::Mat pixels;
        QVector<QRgb> palette; // of an imported indexed picture
    };
    struct Display {
        Id buffer = 0;
        quintptr window = 0;
    };
    Id lastId_ = 0;
    std::vector<Id> applications_;
    std::map<Id, QString> systems_;
    std::map<Id, Buffer> buffers_;
    std::map<Id, Display> displays_;
    std::map<Id, std::vector<double>> results_;
    std::map<Id, cv::Mat> models_;
};
