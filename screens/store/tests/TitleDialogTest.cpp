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
        EXPECT_EQ(FormSaveImage->EditTitle->selectedText(), "proposed");
        FormSaveImage->EditTitle->setText(QStringLiteral("typed ") + QString::number(key));
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_J ? Qt::ControlModifier : Qt::NoModifier, text);
        QApplication::sendEvent(FormSaveImage->EditTitle, &press);
        EXPECT_EQ(FormSaveImage->FTitle, QStringLiteral("typed ") + QString::number(key));
        EXPECT_FALSE(FormSaveImage->isVisible());
        EXPECT_EQ(FormSaveImage->ModalResult(), mrOk);
    }
}
