// The program's own message box shows its whole text: a message that names
// a file by a long path wraps inside the box instead of running past it.
#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>

#include "platform/base/Dialogs.h"
#include "platform/testing/TestEnv.h"

TEST(MessageBoxText, AMessageWithALongPathWrapsInsideItsBoxAndOnTheScreen)
{
    const QString path = QStringLiteral("/srv/kyr/installation-of-the-instrument/Data/MainteData/ImageData/"
                                        "a-folder-with-a-long-name-kept-by-an-operator/ImageDataFolder.db");
    const QString text = QStringLiteral("%1 cannot be opened (file is not a database). It was moved aside as %1.bad "
                                        "and a new table made.")
                             .arg(path);
    InstallDialogService(nullptr);
    int labelNeeds = -1;
    int labelHas = -1;
    int boxRight = -1;
    QString shown;
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, look);
            return;
        }
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label) {
            // The label's lines as it wraps them at its width: the widest
            // must fit in it.
            labelHas = label->contentsRect().width();
            shown = label->text();
            QTextLayout layout(shown, label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(labelHas);
                labelNeeds = std::max(labelNeeds, static_cast<int>(std::ceil(line.naturalTextWidth())));
            }
            layout.endLayout();
        }
        boxRight = box->frameGeometry().right();
        box->close();
    };
    QTimer::singleShot(0, look);
    (void)MessageDlg(text, TMsgDlgType::mtError, mbOK);
    InstallDialogService(&testenv::dialogs());
    ASSERT_GT(labelHas, 0);
    EXPECT_LE(labelNeeds, labelHas);
    EXPECT_LE(boxRight, QApplication::primaryScreen()->availableGeometry().right());
    // The words are the message's own; only break chances were added.
    EXPECT_EQ(QString(shown).remove(QChar(0x200B)), text);
}
