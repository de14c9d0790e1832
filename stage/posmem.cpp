#include "stage/posmem.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSaveFile>

#include "platform/base/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "stage/PmemPanel.h"

namespace
{
constexpr int kCommentHeight = 20;
constexpr TColor kHighlight = clBlue;
constexpr TColor kFace = clBtnFace;

// The thumbnail's hint: the position it drives to.
QString positionHint(const TPosMemRecord& r)
{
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
    // Out of view until the owner builds it: a hidden tile is not shown
    // with its list.
    setVisible(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (Popup)
            Popup->popup(mapToGlobal(at));
    });
    setwSize(100);
}

void Tposmem::Build(const QString& folder)
{
    if (!Built()) {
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
        CommentEdit->setText(Record.Comment);
        CommentEdit->OnChange = [this](QObject*) {
            bool replaced = false;
            Record.Comment = posmemtable::FitComment(CommentEdit->Text(), &replaced);
            CommentReplaced = CommentReplaced || replaced;
        };
        Popup = new QMenu(this);
        connect(Popup->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this] { DeleteClick(); });
        connect(Popup->addAction(QStringLiteral("Comment")), &QAction::triggered, this, [this] { CommentClick(); });
        for (QWidget* w : { static_cast<QWidget*>(Panel), static_cast<QWidget*>(Image),
                 static_cast<QWidget*>(CommentEdit) })
            w->installEventFilter(this);
        Image->setToolTip(positionHint(Record));
        setwSize(width());
        showHighlight();
    }
    if (loadedSide_ != width())
        LoadThumbnail(folder);
    show();
}

void Tposmem::setwSize(int size)
{
    resize(size, size + kCommentHeight);
    if (Panel)
        Panel->setGeometry(0, 0, size, size + kCommentHeight);
}

QString Tposmem::comment() const
{
    return CommentEdit ? CommentEdit->Text() : Record.Comment;
}

void Tposmem::setComment(const QString& text)
{
    bool replaced = false;
    Record.Comment = posmemtable::FitComment(text, &replaced);
    if (CommentEdit) {
        CommentEdit->setText(Record.Comment);
        Record.Comment = CommentEdit->Text();
    }
    CommentReplaced = CommentReplaced || replaced;
}

void Tposmem::SetEntry(
    const QString& fileName, const QString& comment, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t R)
{
    Record = TPosMemRecord { fileName, posmemtable::FitComment(comment), X, Y, Z, T, R };
    FileName = fileName;
    if (CommentEdit)
        CommentEdit->setText(Record.Comment);
    if (Image)
        Image->setToolTip(positionHint(Record));
}

void Tposmem::LoadThumbnail(const QString& folder)
{
    if (!Built())
        return;
    const int side = width() - 10;
    Image->setGeometry(5, 5, side, side);
    QImage picture;
    if (posmemtable::IsPlainFileName(FileName))
        picture.load(QDir(folder).filePath(FileName), "BMP");
    Picture = picture;
    // A missing or unreadable thumbnail is drawn as the placeholder; its
    // file is left as it is (none is made for it).
    Image->setPixmap(QPixmap::fromImage(Picture.isNull() ? owner_->pekeImage : Picture));
    CommentEdit->setGeometry(Image->x(), Image->height() + 6, Image->width(), kCommentHeight - 2);
    loadedSide_ = width();
}

bool Tposmem::SaveThumbnail(const QString& folder) const
{
    if (!posmemtable::IsPlainFileName(FileName) || Picture.isNull())
        return false;
    QSaveFile file(QDir(folder).filePath(FileName));
    if (!file.open(QIODevice::WriteOnly) || !Picture.save(&file, "BMP"))
        return false;
    return file.commit();
}

void Tposmem::DeleteThumbnail(const QString& folder) const
{
    if (posmemtable::IsPlainFileName(FileName))
        QFile::remove(QDir(folder).filePath(FileName));
}

void Tposmem::SetHighlight(bool on)
{
    highlight_ = on;
    showHighlight();
}

void Tposmem::showHighlight()
{
    if (!Panel)
        return;
    Panel->setBevelInner(highlight_ ? TPanelBevel::bvLowered : TPanelBevel::bvRaised);
    Panel->setColor(highlight_ ? kHighlight : kFace);
    if (!highlight_) {
        CommentEdit->setReadOnly(true);
        CommentEdit->setColor(clWhite);
    }
}

void Tposmem::Select()
{
    if (owner_->Selected && owner_->Selected != this)
        owner_->Selected->SetHighlight(false);
    SetHighlight(true);
    owner_->Selected = this;
}

void Tposmem::DeleteClick()
{
    owner_->DeleteEntry(this);
}

void Tposmem::CommentClick()
{
    if (!CommentEdit)
        Build(owner_->Folder);
    CommentEdit->setReadOnly(false);
    CommentEdit->setColor(clYellow);
    CommentEdit->setFocus();
}

bool Tposmem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched != CommentEdit || owner_->Selected != this)
            Select();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == Image) {
        owner_->MoveToPosition(Record.X, Record.Y, Record.Z, Record.T, Record.R);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
