/*
 * Sends single key presses to the title box of the save dialog and checks the stored title, the
 * modal result and that the dialog closes. sendEvent delivers the key before it returns, so the
 * results can be read straight after it. The rounds share one FormSaveImage, so each sets FTitle
 * afresh before show.
 */
#include <QApplication>
#include <QKeyEvent>

#include "platform/vcl/StdCtrls.h"
#include "screens/store/tests/ImageStoreFixture.h"

class TitleDialog : public ImageStoreTest
{
};

TEST_F(TitleDialog, AReturnOrLineFeedTypedInTheBoxStoresTheTitleAsOkDoes)
{
    const std::pair<int, QString> keys[] = { { Qt::Key_Return, "\r" }, { Qt::Key_J, "\n" } };
    for (const auto& [key, text] : keys) {
        FormSaveImage->FTitle = QStringLiteral("proposed");
        FormSaveImage->show();
        // Showing the dialog puts FTitle in the box with all of it selected, so typing replaces
        // it.
        EXPECT_EQ(FormSaveImage->EditTitle->selectedText(), "proposed");
        FormSaveImage->EditTitle->setText(QStringLiteral("typed ") + QString::number(key));
        // Control with J is the line feed, the second way to end the entry.
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_J ? Qt::ControlModifier : Qt::NoModifier, text);
        QApplication::sendEvent(FormSaveImage->EditTitle, &press);
        EXPECT_EQ(FormSaveImage->FTitle, QStringLiteral("typed ") + QString::number(key));
        EXPECT_FALSE(FormSaveImage->isVisible());
        EXPECT_EQ(FormSaveImage->ModalResult(), mrOk);
    }
}

// A remote viewer's key events name the key and carry no text: Enter still
// stores the title and Escape still cancels, as on a local keyboard.
TEST_F(TitleDialog, EnterStoresAndEscapeCancelsWithKeysThatCarryNoText)
{
    struct Case {
        int key;
        int result;
        const char* title;
    };
    // The Enter key of the number pad has a key code of its own. Escape must leave FTitle at
    // "proposed" although the box says "typed".
    const Case cases[] = { { Qt::Key_Return, mrOk, "typed" },
                           { Qt::Key_Enter, mrOk, "typed" },
                           { Qt::Key_Escape, mrCancel, "proposed" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        FormSaveImage->FTitle = QStringLiteral("proposed");
        FormSaveImage->show();
        FormSaveImage->EditTitle->setText(QStringLiteral("typed"));
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString());
        QApplication::sendEvent(FormSaveImage->EditTitle, &press);
        EXPECT_FALSE(FormSaveImage->isVisible());
        EXPECT_EQ(FormSaveImage->ModalResult(), c.result);
        EXPECT_EQ(FormSaveImage->FTitle, QLatin1String(c.title));
    }
}
