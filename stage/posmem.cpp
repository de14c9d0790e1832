/*
 * Shows one record of the owner's Entries as a picture, a comment and a hint, and turns clicks and
 * edits into calls on the owner. Bind points the tile at an entry and Unbind frees it; in between,
 * Index is the link through which comments, selection, deletion and moves reach the right entry.
 * At -1 the handlers do nothing, so a free tile cannot touch the list. The record stays with the
 * owner, while the tile keeps only the file name and the loaded picture.
 */
#include "stage/posmem.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSaveFile>

#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/PmemPanel.h"
#include "stage/PosMemTable.h"

namespace
{
constexpr int kCommentHeight = 20;
constexpr TColor kHighlight = clBlue;
constexpr TColor kFace = clBtnFace;

// The thumbnail's hint: the position it drives to.
QString positionHint(const TPosMemRecord& r)
{
    // The record holds thousandths of the unit shown: an X of 12500 reads as 12.50.
    return QStringLiteral("Dbl Click To Go  ")
        + Format(QStringLiteral("X:%-7.2f Y:%-7.2f Z:%-7.2f T:%-5.2f R:%-5.2f"),
            { r.X / 1000.0, r.Y / 1000.0, r.Z / 1000.0, r.T / 1000.0, r.R / 1000.0 });
}
} // namespace

Tposmem::Tposmem(TPmForm* owner, QWidget* parent)
    : QWidget(parent)
    , owner_(owner)
{
    setObjectName(QStringLiteral("posmem"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (Index < 0)
            return;
        // Made at its first use: a tile that never shows its menu costs none.
        if (!Popup) {
            Popup = new QMenu(this);
            connect(Popup->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this] { DeleteClick(); });
            connect(Popup->addAction(QStringLiteral("Comment")), &QAction::triggered, this, [this] { CommentClick(); });
        }
        Popup->popup(mapToGlobal(at));
    });
    Panel = new TPanel(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Image = new QLabel(Panel);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setScaledContents(true);
    CommentEdit = new TEdit(Panel);
    CommentEdit->setObjectName(QStringLiteral("CommentEdit"));
    CommentEdit->setFrame(false);
    CommentEdit->setReadOnly(true);
    CommentEdit->setColor(clWhite);
    // Every change of the text is the position's comment at once: the tile
    // may show another position after the next scroll.
    CommentEdit->OnChange = [this](QObject*) {
        // Without the binding_ check, the text that Bind puts into the edit would be stored again
        // as if it had been typed.
        if (!binding_ && Index >= 0)
            owner_->SetEntryComment(Index, CommentEdit->Text());
    };
    // The children cover the tile and receive the mouse events themselves, so each one is watched
    // through eventFilter.
    for (QWidget* w : { static_cast<QWidget*>(Panel), static_cast<QWidget*>(Image), static_cast<QWidget*>(CommentEdit) })
        w->installEventFilter(this);
    setwSize(100);
    showHighlight();
}

void Tposmem::Bind(int index, const QString& folder)
{
    // The index must be a valid one of Entries; it is not checked here.
    const TPosMemRecord& r = owner_->Entries[static_cast<size_t>(index)].Record;
    Index = index;
    binding_ = true;
    if (CommentEdit->Text() != r.Comment)
        CommentEdit->setText(r.Comment);
    binding_ = false;
    Image->setToolTip(positionHint(r));
    // The width counts too, because LoadThumbnail also lays out the picture and comment for it. A
    // file rewritten under the same name at the same width is not read again here.
    if (FileName != r.FileName || loadedSide_ != width()) {
        FileName = r.FileName;
        LoadThumbnail(folder);
    }
    SetHighlight(owner_->SelectedIndex == index);
    show();
}

void Tposmem::Unbind()
{
    // FileName, Picture and loadedSide_ stay, so binding the tile to the same file again at the
    // same size needs no load.
    Index = -1;
    // A comment left open for typing closes with the position it belonged to.
    SetHighlight(false);
    hide();
}

void Tposmem::setwSize(int size)
{
    resize(size, size + kCommentHeight);
    Panel->setGeometry(0, 0, size, size + kCommentHeight);
}

QString Tposmem::comment() const
{
    return CommentEdit->Text();
}

void Tposmem::setComment(const QString& text)
{
    // The edit shows what the table can hold; its change handler keeps the
    // position's comment.
    CommentEdit->setText(posmemtable::FitComment(text));
    if (Index >= 0)
        owner_->SetEntryComment(Index, text);
}

void Tposmem::LoadThumbnail(const QString& folder)
{
    // At a width of 100 the side is 90: the picture spans 5 to 95, the comment starts at 96 and is
    // 18 high, ending at 114 within the tile's 120.
    const int side = width() - 10;
    Image->setGeometry(5, 5, side, side);
    QImage picture;
    // A name that is not a plain file name is never joined to the folder; the picture stays null
    // and the placeholder is drawn.
    if (posmemtable::IsPlainFileName(FileName))
        picture.load(QDir(folder).filePath(FileName), "BMP");
    Picture = picture;
    // A missing or unreadable thumbnail is drawn as the placeholder; its
    // file is left as it is (none is made for it).
    Image->setPixmap(Picture.isNull() ? owner_->pekePixmap() : QPixmap::fromImage(Picture));
    CommentEdit->setGeometry(Image->x(), Image->height() + 6, Image->width(), kCommentHeight - 2);
    loadedSide_ = width();
}

bool Tposmem::SaveThumbnail(const QString& folder) const
{
    if (Index < 0 || !posmemtable::IsPlainFileName(FileName) || Picture.isNull())
        return false;
    // QSaveFile replaces the target only at commit, so a failed open or write leaves an earlier
    // thumbnail as it was.
    QSaveFile file(QDir(folder).filePath(FileName));
    if (!file.open(QIODevice::WriteOnly) || !Picture.save(&file, "BMP"))
        return false;
    return file.commit();
}

void Tposmem::SetHighlight(bool on)
{
    highlight_ = on;
    showHighlight();
}

void Tposmem::showHighlight()
{
    Panel->setBevelInner(highlight_ ? TPanelBevel::bvLowered : TPanelBevel::bvRaised);
    Panel->setColor(highlight_ ? kHighlight : kFace);
    // Losing the highlight ends comment editing. Gaining it does not start editing; only
    // CommentClick opens the edit for typing.
    if (!highlight_) {
        CommentEdit->setReadOnly(true);
        CommentEdit->setColor(clWhite);
    }
}

void Tposmem::Select()
{
    if (Index >= 0)
        owner_->SelectEntry(Index);
}

void Tposmem::DeleteClick()
{
    if (Index >= 0)
        owner_->DeleteEntry(Index);
}

void Tposmem::CommentClick()
{
    if (Index < 0)
        return;
    CommentEdit->setReadOnly(false);
    CommentEdit->setColor(clYellow);
    CommentEdit->setFocus();
}

bool Tposmem::eventFilter(QObject* watched, QEvent* event)
{
    if (Index >= 0 && event->type() == QEvent::MouseButtonPress) {
        // A press in the comment of the tile already selected is not a new selection. Every press
        // still goes on to the child, so the edit can place its cursor.
        if (watched != CommentEdit || owner_->SelectedIndex != Index)
            Select();
    } else if (Index >= 0 && event->type() == QEvent::MouseButtonDblClick && watched == Image) {
        const TPosMemRecord& r = owner_->Entries[static_cast<size_t>(Index)].Record;
        // The move takes the record's own thousandths, not the divided values of the hint.
        owner_->MoveToPosition(r.X, r.Y, r.Z, r.T, r.R);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
