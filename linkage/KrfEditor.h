#pragma once
// The defect-review result file: the inspection tool's result file read last
// (its copy "Krf.dat" in the work folder "KrfWork"), and the review's changes
// kept until the next export: edited class codes, images taken of defects
// and defects the operator added. The export merges them into the result
// file, gathers the images into one multi-page TIFF and copies both into the
// folder the operator chose. The window is never shown.

#include <array>
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/krfret/KrfRet.h"
#include "platform/vcl/Forms.h"

class IniFile;

class TFormKrfEditor : public TForm
{
    Q_OBJECT
public:
    // homePath: the common data location ("" takes the system information's).
    explicit TFormKrfEditor(const QString& homePath = QString(), QWidget* parent = nullptr);
    ~TFormKrfEditor() override;

    static constexpr int kCapacity = krfret::kCapacity;
    static constexpr int kImagesPerDefect = 7;

    // Writes the result file's bytes, as the reader of the linkage window
    // read them, to Krf.dat in the work folder (the file is not read a second
    // time); false, with a message, when it cannot be written.
    bool ImportKrfFile(const QString& fileName, const QByteArray& bytes);
    void ClearEditData();
    // The number of edits held.
    int AddClassEdit(int defectId, int16_t classCode);
    // Converts the picture file to a TIFF beside it and records it as the
    // defect's next image; the total number of images.
    int AddImage(int defectId, const QString& imageFile);
    // The number of added defects held.
    int AddDefect(int defectId, int xIndex, int yIndex, double xRel, double yRel, double x, double y, double xSize,
        double ySize, int16_t classNumber);
    // Writes "<fileName>.dat" (and "<fileName>.tif" when images were taken)
    // into the folder. A step that cannot read or finish its file stops the
    // export with a message and false; the folder then gets nothing new.
    bool ExportKrfFile(const QString& slot, const QString& stepId, const QString& folder, const QString& fileName);

    [[nodiscard]] QString GetImportPath() const { return importPath_; }
    [[nodiscard]] QString GetExportPath() const { return exportPath_; }
    void SetImportPath(const QString& folder);
    void SetExportPath(const QString& folder);
    [[nodiscard]] QString WorkFolder() const { return workFolder_; }
    [[nodiscard]] QString WorkFile(const QString& name) const;

    // The change lists.
    int ClassEditCount = 0;
    std::array<int32_t, kCapacity> ClassEditIds {};
    std::array<int16_t, kCapacity> ClassEditCodes {};
    int ImageDefectCount = 0;
    std::unique_ptr<KrfImageBlock> Images;
    struct TAddedDefect {
        int32_t DefectId = 0;
        int32_t XIndex = 0;
        int32_t YIndex = 0;
        double XRel = 0, YRel = 0, X = 0, Y = 0, XSize = 0, YSize = 0;
        int16_t ClassNumber = 0;
    };
    int AddedCount = 0;
    std::array<TAddedDefect, kCapacity> Added {};

    // The work files the last export wrote, in order.
    QStringList WrittenFiles;

    // The lines of the added-defect section.
    [[nodiscard]] QStringList AddedDefectLines() const;

private:
    bool stop(const QString& message);
    bool writeWork(const QString& name, const QByteArray& bytes);
    bool addDefectSection(const QString& slot);
    bool updateHeader(const QString& stepId);

    QString homePath_;
    QString workFolder_;
    QString importPath_;
    QString exportPath_;
    std::unique_ptr<IniFile> ini_;
};

extern TFormKrfEditor* FormKrfEditor;
