#pragma once
// A "please wait" note: a non-modal information box without buttons that
// stays on top while a window does a long piece of work, closed and freed
// when the note goes out of scope. It is no dialog: nothing waits for it.

#include <memory>

#include <QString>

class QMessageBox;
class QWidget;

class TInfoNote
{
public:
    // A carriage return in the text is a line break, as in the
    // platform's message boxes; the box is made `extraWidth` pixels wider
    // than it would be.
    TInfoNote(const QString& text, QWidget* parent, int extraWidth = 50);
    ~TInfoNote();
    TInfoNote(const TInfoNote&) = delete;
    TInfoNote& operator=(const TInfoNote&) = delete;

    [[nodiscard]] QMessageBox* box() const { return box_.get(); }

private:
    std::unique_ptr<QMessageBox> box_;
};
