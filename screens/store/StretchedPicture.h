#pragma once
// A label showing one picture stretched over its whole area, as a label with
// scaled contents does. The picture is kept as it was handed in and turned
// into screen pixels only when the label is painted, at the label's size:
// storing or selecting a large picture does not wait for a conversion of all
// its pixels, and a label that is not on screen converts nothing.

#include <QImage>
#include <QLabel>
#include <QPixmap>

class TStretchedPicture : public QLabel
{
public:
    explicit TStretchedPicture(QWidget* parent = nullptr);

    // Shares the picture (no copy); a null picture shows nothing.
    void SetPicture(const QImage& picture);
    void ClearPicture() { SetPicture(QImage()); }
    [[nodiscard]] const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QPixmap scaled_; // the picture at the size last painted
    bool stale_ = false;
};
