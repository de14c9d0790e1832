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
    TPanel* Panel;
    QLabel* Image;
    TEdit* CommentEdit;
    QMenu* Popup;
    QImage Picture;

    [[nodiscard]] int wSize() const { return width(); }
    void setwSize(int size);
    [[nodiscard]] QString comment() const;
    void setComment(const QString& text);

    void SetEntry(const QString& fileName, const QString& comment, int32_t X, int32_t Y, int32_t Z, int32_t T,
        int32_t R);
    // Loads the picture from the folder; a picture that cannot be loaded is
    // replaced by the placeholder, which is saved under the entry's name.
    void LoadThumbnail(const QString& folder);
    bool SaveThumbnail(const QString& folder) const;
    void DeleteThumbnail(const QString& folder) const;
    void Select();
    void SetHighlight(bool on);
    void DeleteClick();
    void CommentClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPmForm* owner_;
};
