#pragma once
// One remembered stage position of the position memory, shown as a tile:
// its thumbnail (a double click drives the stage there), its comment, and a
// pop-up menu with "Delete" and "Comment".

#include <QImage>
#include <QWidget>

#include "stage/PosMemTable.h"

class QLabel;
class QMenu;
class TEdit;
class TPanel;
class TPmForm;

class Tposmem : public QWidget
{
    Q_OBJECT
public:
    Tposmem(TPmForm* owner, QWidget* parent);

    TPosMemRecord Record;
    // The comment typed held characters the table cannot (they became '?');
    // the next save of the table says so once.
    bool CommentReplaced = false;
    QString FileName;
    // The tile's controls, made when the tile first comes into view (null
    // before): a list of thousands of positions costs only what is seen.
    TPanel* Panel = nullptr;
    QLabel* Image = nullptr;
    TEdit* CommentEdit = nullptr;
    QMenu* Popup = nullptr;
    // The thumbnail as loaded from its file (null until the tile is seen, and
    // while the file is missing: the placeholder is drawn instead).
    QImage Picture;

    [[nodiscard]] int wSize() const { return width(); }
    void setwSize(int size);
    [[nodiscard]] QString comment() const;
    void setComment(const QString& text);
    [[nodiscard]] bool Built() const { return Panel != nullptr; }
    // Makes the tile's controls from the record, its thumbnail loaded from
    // the folder, and shows it; a built tile only loads a thumbnail of a
    // new size.
    void Build(const QString& folder);

    void SetEntry(const QString& fileName, const QString& comment, int32_t X, int32_t Y, int32_t Z, int32_t T,
        int32_t R);
    // Loads the picture from the folder into a built tile; a picture that
    // cannot be loaded is drawn as the placeholder, and no file is written.
    void LoadThumbnail(const QString& folder);
    // Writes the loaded picture under the entry's name (not the placeholder).
    bool SaveThumbnail(const QString& folder) const;
    void DeleteThumbnail(const QString& folder) const;
    void Select();
    void SetHighlight(bool on);
    void DeleteClick();
    void CommentClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHighlight();
    TPmForm* owner_;
    bool highlight_ = false;
    int loadedSide_ = 0; // the side the shown thumbnail was loaded for
};
