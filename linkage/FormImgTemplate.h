#pragma once
// The template image window ("Registration of Template Image"): the current
// image in an 812 x 812 panel with two movable, resizable frames over it, a
// large coarse one and a smaller fine one, whose regions later find the
// processing place again by pattern matching. The caller puts the picture
// in, shows the window and reads the frames (relative to the image) after it
// returns.

#include <QImage>

#include "foundation/windows/LinkageWindow.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

class QLabel;
class TSpeedButton;
class TButton;

namespace imgtemplate
{
// A reference frame: a clear shape that, while it is the one being edited,
// draws its grab handles and, with ShowCross, its two diagonals.
class TReferenceFrame : public TShape
{
    Q_OBJECT
public:
    explicit TReferenceFrame(QWidget* parent = nullptr);
    bool Selected = false;
    bool ShowCross = true;

protected:
    void paintEvent(QPaintEvent* event) override;
};
} // namespace imgtemplate

class TFormImgTemplate : public TForm
{
    Q_OBJECT
public:
    explicit TFormImgTemplate(QWidget* parent = nullptr);

    // The template's stage position (mm, degrees), scan position and the
    // offset of its place inside its die (mm), as the process-template
    // browser last set them.
    double StgX = 0;
    double StgY = 0;
    double StgZ = 0;
    double StgT = 0;
    double StgR = 0;
    double ScanX = 0;
    double ScanY = 0;
    double ScanR = 0;
    double DieRefOffsetX = 0;
    double DieRefOffsetY = 0;

    // The 812 x 812 panel (bevel 3) holding the image, and the two frames
    // placed in front of it, both centred at creation.
    [[nodiscard]] TTemplatePosition TemplatePosition() const
    {
        return { StgX, StgY, StgZ, StgT, StgR, ScanX, ScanY, ScanR, DieRefOffsetX, DieRefOffsetY };
    }
    void SetTemplatePosition(const TTemplatePosition& p)
    {
        StgX = p.StgX;
        StgY = p.StgY;
        StgZ = p.StgZ;
        StgT = p.StgT;
        StgR = p.StgR;
        ScanX = p.ScanX;
        ScanY = p.ScanY;
        ScanR = p.ScanR;
        DieRefOffsetX = p.DieRefOffsetX;
        DieRefOffsetY = p.DieRefOffsetY;
    }

    static constexpr int kBevelWidth = 3;
    TPanel* PanelTempImg;
    QLabel* ImageTemplate;
    imgtemplate::TReferenceFrame* CoarseFrame;
    imgtemplate::TReferenceFrame* FineFrame;
    TSpeedButton* SPB_CoarseSelect;
    TSpeedButton* SPB_FineSelect;
    TButton* Btn_CoarseCentering;
    TButton* Btn_FineCentering;
    TButton* Btn_Regist;
    TButton* Btn_Cancel;

    // The picture shown; the image control takes its size.
    void SetPicture(const QImage& picture);
    [[nodiscard]] const QImage& Picture() const { return picture_; }
    // The part of the picture under a frame (frame place minus the image's).
    [[nodiscard]] QImage FrameImage(const QWidget* frame) const;

    // The image moved to (-200, -200), or left where it is, and the window
    // shown modally; OK after "Regist", Cancel otherwise.
    int Execute();
    int ShowTemplate();
    // The image coordinate under the panel's centre, and the image moved so
    // that a coordinate lies there.
    [[nodiscard]] int GetImageCenterX() const;
    [[nodiscard]] int GetImageCenterY() const;
    void SetImageCenterX(int value);
    void SetImageCenterY(int value);

    // "Select" of a frame: that frame in front and the one being edited.
    void SelectFrame(imgtemplate::TReferenceFrame* frame);
    // "Centering": a frame not selected asks first.
    void CenterFrame(imgtemplate::TReferenceFrame* frame);
    void Btn_RegistClick(QObject* Sender);
    void Btn_CancelClick(QObject* Sender);

    // The mouse, in the coordinates of the control it is over. The screen
    // point of a drag is taken in panel pixels, which move with the mouse
    // alike.
    void FrameMouseDown(imgtemplate::TReferenceFrame* frame, int x, int y);
    void FrameMouseMove(imgtemplate::TReferenceFrame* frame, int x, int y);
    void ImageMouseDown(int x, int y);
    void ImageMouseMove(int x, int y);
    void MouseUp();
    // Whether (x, y) of a frame's coordinates lies within 10 pixels of its outline.
    [[nodiscard]] static bool OnBorderBand(const QWidget* frame, int x, int y);

    // The editing state.
    bool Dragging = false;
    QPoint GrabPoint;
    QPoint GrabScreen;
    QRect GrabRect;
    Qt::CursorShape FrameCursor = Qt::ArrowCursor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] imgtemplate::TReferenceFrame* other(const imgtemplate::TReferenceFrame* frame) const;
    [[nodiscard]] imgtemplate::TReferenceFrame* selected() const;
    [[nodiscard]] TSpeedButton* selectButton(const imgtemplate::TReferenceFrame* frame) const;
    // The press of one frame: on its band it is selected and grabbed.
    bool pressFrame(imgtemplate::TReferenceFrame* frame, int x, int y);
    // Resizes or moves the selected frame for a point of its coordinates
    // (zones 1 to 8 only when corners count).
    void editFrame(imgtemplate::TReferenceFrame* frame, int x, int y, bool corners);
    void clampFrame(QWidget* frame) const;
    int prepareShow();
    QImage picture_;
};

extern TFormImgTemplate* FormImgTemplate;
