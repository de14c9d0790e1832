/*
 * Checks two widget helpers: a key handler hung on a line edit, which sees typed characters before
 * the edit takes them and can swallow them, and a waiting note whose message box lives as long as
 * its scope. Key presses are built by hand and sent straight to the widget, so the edits are not
 * shown or given the focus first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include "platform/vcl/InfoNote.h"
#include "platform/vcl/KeyPress.h"

namespace
{
void type(QWidget* w, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}
} // namespace

TEST(VclKeyPress, TheHandlerSeesCharactersAndEnterAndConsumesWhatItClears)
{
    QLineEdit edit;
    std::vector<int> seen;
    SetOnKeyPress(&edit, [&](char& key) {
        seen.push_back(key);
        // Setting the key to 0 withholds it from the edit: 'x' is seen but not entered, so the
        // text ends as "a". The Left key has no character and causes no call, hence three entries
        // for four keys.
        if (key == 'x' || key == 13)
            key = 0;
    });
    type(&edit, Qt::Key_A, QStringLiteral("a"));
    type(&edit, Qt::Key_X, QStringLiteral("x"));
    type(&edit, Qt::Key_Enter, QString());
    type(&edit, Qt::Key_Left, QString());
    EXPECT_EQ(seen, (std::vector<int>{ 'a', 'x', 13 }));
    EXPECT_EQ(edit.text(), QStringLiteral("a"));
}

// A remote viewer's keys may carry no text: the keys that edit and answer
// reach the handler as a local keyboard's would.
TEST(VclKeyPress, KeysWithoutTextGiveTheCharacterALocalKeyboardTypes)
{
    const std::pair<int, int> keys[] = {
        { Qt::Key_Return, 13 }, { Qt::Key_Enter, 13 }, { Qt::Key_Escape, 27 }, { Qt::Key_Backspace, 8 }, { Qt::Key_Tab, 9 }
    };
    for (const auto& key : keys) {
        QLineEdit edit;
        // Starts at -1, a value no expected key has, so a handler that is not called fails the
        // check.
        int seen = -1;
        SetOnKeyPress(&edit, [&](char& k) { seen = k; });
        type(&edit, key.first, QString());
        EXPECT_EQ(seen, key.second) << key.first;
    }
}

TEST(VclInfoNote, ShowsItsLinesOnTopWithoutBlockingAndGoesWithItsScope)
{
    // The guarded pointer turns null when the box is destroyed, which is how the last check sees
    // that the note took its box with it.
    QPointer<QMessageBox> box;
    {
        TInfoNote note(QStringLiteral("\r\rPlease wait.\r\r   Working."), nullptr);
        box = note.box();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isModal());
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(box->text(), QStringLiteral("\n\nPlease wait.\n\n   Working."));
        EXPECT_GE(box->minimumWidth(), 50);
    }
    EXPECT_FALSE(box);
}
