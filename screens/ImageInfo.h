#pragma once
// The metadata record of one image: who took it and when, under which beam,
// detector and optics, with which field of view and pixel pitch, where the
// stage stood, and at which digital zoom. The overlays read it to draw texts
// and scales; the monitor review keeps it beside each slice image in a
// side-car settings file.

#include <cstdint>

#include <QString>

class QObject;

class TImageInfo
{
public:
    // The owner has no role beyond documenting who keeps the record.
    explicit TImageInfo(QObject* owner = nullptr);
    virtual ~TImageInfo() = default;

    // Multiplies the zoom ratio; a product below 1.0 (or not a number) gives 1.0.
    void ZoomBy(double factor);
    void ResetZoom() { ZoomRatio = 1.0; }
    // Values of the displayed (zoomed) image.
    [[nodiscard]] double GetDispPitch() const { return Pitch / ZoomRatio; }
    [[nodiscard]] double GetDispWidth() const { return Width / ZoomRatio; }
    [[nodiscard]] double GetDispHeight() const { return Height / ZoomRatio; }

    void CopyFrom(const TImageInfo& source);

    // Reads every key of the side-car section; a missing key gives its
    // default. A float that is not a number raises EConvertError, leaving the
    // keys read before it with their new values.
    void LoadFromIni(const QString& fileName);
    // Writes every field into the side-car section, keeping other sections
    // and keys of an existing file. Returns false when the file could not be written.
    bool SaveToIni(const QString& fileName) const;

    static constexpr const char* kSection = "IMAGE_INFOMATION";

    QString Title = QStringLiteral("Non Title");
    QString UserName = QStringLiteral("Unknown User");
    QString Memo;
    QString DateTime = QStringLiteral("Non Date/Time");
    double Acc = 0.0; // kV
    int32_t ApNo = 0;
    uint8_t BeamSrc = 0; // 0 FIB, 1 SEM, 2 optical camera, 4 argon ion beam
    uint8_t DetectSrc = 1; // 0 SID, 1 SED
    double CL = 0.0;
    double OL = 0.0;
    double ProbeCur = 0.0; // pA
    double Width = 2400.0; // µm at zoom ratio 1
    double Height = 2400.0; // µm at zoom ratio 1
    int32_t PixelH = 1000; // image pixels down
    int32_t PixelV = 1000; // image pixels across
    double Pitch = 2.4; // µm per pixel at zoom ratio 1
    uint8_t TiltDirec = 0; // 0: the tilt foreshortens the vertical axis
    double PosiX = 0.0, PosiY = 0.0, PosiZ = 0.0; // mm
    double PosiT = 0.0, PosiR = 0.0; // degrees
    double ScanX = 0.0, ScanY = 0.0;
    double ScanR = 0.0; // degrees
    int32_t DefectId = 0;
    int32_t ClassCode = 0;
    double CcdAngleH = 0.0, CcdAngleV = 0.0;
    double CcdPitchX = 2.4, CcdPitchY = 2.4;
    double ZoomRatio = 1.0;
};
