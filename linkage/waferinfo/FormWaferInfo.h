#pragma once
// "Save Wafer Information": the store of wafer information records, the
// reusable description of one product wafer (geometry, the four alignment
// dies, reference pattern images, offsets) in the table "PatternImage.db",
// with its die side files in "DieSelectInfo" (".ddi" displayed dies, ".dsi"
// reference dies, ".sdi" active sub-dies) named after the record's name,
// and the ".wid" export file (an SQLite file holding the one record in the
// table's layout, its side files beside it).

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "foundation/windows/LinkageWindow.h"
#include "platform/vcl/Forms.h"

class QLabel;
class QTableView;
class Table;
class TableModel;
class TButton;
class TDefectMap;
class TEdit;
class TSpeedButton;

class TFormWaferInfo : public TForm
{
    Q_OBJECT
public:
    explicit TFormWaferInfo(QWidget* parent = nullptr);
    ~TFormWaferInfo() override;

    std::unique_ptr<Table> TableWaferInfo;
    TableModel* DataSourceWaferInfo = nullptr;
    QTableView* DBGridWaferInfo;
    TEdit* EditPatternName;
    TDefectMap* DefectMap;
    TSpeedButton* BtnFlatView;
    TSpeedButton* BtnTiltView;
    TSpeedButton* BtnLock;
    TSpeedButton* BtnAlign1st;
    TSpeedButton* BtnAlign2nd;
    TSpeedButton* BtnAlign3rd;
    TSpeedButton* BtnAlign4th;
    QLabel* Image1st;
    QLabel* Image2nd;
    TButton* BtnRegist1st;
    TButton* BtnRegist2nd;
    TButton* BtnDel1st;
    TButton* BtnDel2nd;
    TButton* BtnNew;
    TButton* BtnImport;
    TButton* BtnExport;
    TButton* BtnOK;
    TButton* BtnCancel;

    // Opens "PatternImage.db", creating it when missing, adding the fields an
    // older table lacks (its records kept) and moving a damaged one aside as
    // ".bad" before a fresh one is made.
    void OpenWaferInfoTable();
    // The linkage window's state into the current record, then the side files.
    void SaveWaferInfo();
    // The current record into the linkage window and the maps.
    void LoadWaferInfo();
    // The wafer the current record describes, as LoadWaferInfo gives it to
    // the linkage window; nothing while the table is closed or empty.
    [[nodiscard]] std::optional<LinkageWaferValues> CurrentValues() const;
    [[nodiscard]] QString CurrentName() const { return currentName(); }
    void LoadIfChanged();
    // A record of that name after the last, with the current one's settings
    // and images; false when the table is closed or the name is refused.
    bool NewWaferInfo(const QString& name);
    [[nodiscard]] bool FindWaferInfo(const QString& name);

    // "DieSelectInfo" in the data folder, and a side file of a record there.
    [[nodiscard]] static QString DieSelectFolder();
    [[nodiscard]] static QString SideFile(const QString& name, const QString& extension);
    // Side-file names come from record names: a name with a path separator,
    // "..", a leading dot or a control character is refused.
    [[nodiscard]] static bool IsValidPatternName(const QString& name);
    void LoadDispDieFile(const QString& name);
    void SaveDispDieFile(const QString& name);
    void LoadRefDieFile(const QString& name);
    void SaveRefDieFile(const QString& name);
    void MoveDieSelectFiles(const QString& oldName, const QString& newName);
    void DeleteDieSelectFiles(const QString& name);
    // The four alignment-die markers of the window's map from the record.
    void LoadAlignDies();

    // The current record into a ".wid" file and its side files beside it;
    // false (with a message) when it cannot be written.
    bool ExportTo(const QString& fileName);
    // A ".wid" file as the record of its base name; false (with a message
    // where there is one) when nothing changed.
    bool ImportFrom(const QString& fileName);
    void BtnNewClick(QObject* Sender);
    void BtnImportClick(QObject* Sender);
    void BtnExportClick(QObject* Sender);
    void BtnOKClick(QObject* Sender);
    void BtnCancelClick(QObject* Sender);
    // "Del" of the coarse (1st) or fine (2nd) reference image.
    // "Regist": the 100 x 100 square at the centre of the active image window
    // becomes the coarse (1st) or fine (2nd) reference image of the view shown.
    void RegistImage(bool fine);
    void DeleteImage(bool fine);
    void AlignButtonClick(QObject* Sender);
    void ViewButtonClick(QObject* Sender);

    void FormShow(QObject* Sender) override;

    [[nodiscard]] const QString& LastName() const { return lastName_; }

private:
    void saveDieFlags(const QString& name, const QString& extension, const char* tag, bool selected);
    void copyLinkageGeometry();
    void showRecord();
    void applyDieFlags(const QVector<int>& values, bool enable);
    [[nodiscard]] QString currentName() const;

    QString lastName_;
    int shownRecNo_ = 0;
    int shownCount_ = 0;
    QStringList lines_; // the line buffer of the side files
};

extern TFormWaferInfo* FormWaferInfo;
