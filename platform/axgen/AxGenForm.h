#pragma once
// The image-display control of a page that shows the live image. The pages
// of the linkage, service and maintenance windows each carry one; the live
// scan control is moved onto the page whose display control is attached.
// The scan control paints its own image, so attaching only records which
// display control holds the live view.

#include <QWidget>

class TAxGenForm : public QWidget
{
    Q_OBJECT
public:
    explicit TAxGenForm(QWidget* parent = nullptr);

    void Attach() { attached_ = true; }
    void Detach() { attached_ = false; }
    [[nodiscard]] bool Attached() const { return attached_; }

private:
    bool attached_ = false;
};
