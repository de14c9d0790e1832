#pragma once
// One tile of the position memory window: the thumbnail of one remembered
// position (a double click drives the stage there), its comment, and a
// pop-up menu with "Delete" and "Comment". The positions themselves are the
// window's plain records (`TPmForm::Entries`); tiles exist only for the
// positions in view, made as they scroll in, and a tile scrolled out of view
// shows the next position that scrolls in.

#include <QImage>
#include <QString>
#include <QWidget>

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

    // The position shown: its index in the owner's list (-1 while free).
    int Index = -1;
    // The thumbnail file shown (the position's file name when bound).
    QString FileName;
    TPanel* Panel = nullptr;
    QLabel* Image = nullptr;
    TEdit* CommentEdit = nullptr;
    // The pop-up menu, made when it is first asked for.
    QMenu* Popup = nullptr;
    // The thumbnail as loaded from its file (null while the file is missing:
    // the placeholder is drawn instead).
    QImage Picture;

    [[nodiscard]] int wSize() const { return width(); }
    void setwSize(int size);
    [[nodiscard]] QString comment() const;
    void setComment(const QString& text);

    // Shows position `index` of the owner's list: its comment, its hint and
    // its thumbnail from the folder (loaded again only for another file or
    // another size).
    void Bind(int index, const QString& folder);
    // Frees the tile for another position.
    void Unbind();
    // Loads the picture from the folder; one that cannot be loaded is drawn
    // as the placeholder, and no file is written.
    void LoadThumbnail(const QString& folder);
    // Writes the loaded picture under the position's name (not the placeholder).
    bool SaveThumbnail(const QString& folder) const;
    void SetHighlight(bool on);
    void Select();
    void DeleteClick();
    void CommentClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHighlight();
    TPmForm* owner_;
    bool highlight_ = false;
    bool binding_ = false;
    int loadedSide_ = 0; // the side the shown thumbnail was loaded for
};
