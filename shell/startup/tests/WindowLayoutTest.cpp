#include <functional>
#include <iostream>
#include <map>
#include <set>

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "platform/testing/LayoutCheck.h"
#include "platform/testing/TestEnv.h"
#include "platform/vcl/Forms.h"
#include "shell/startup/MainBlock.h"
#include "shell/startup/PlaceholderForm.h"
#include "shell/startup/WindowList.h"
#include "shell/startup/tests/LayoutBacklog.h"
#include "shell/startup/tests/StartupTestFixture.h"

namespace
{

// What the layout check may find and why it stays. Each key is a finding's
// "where kind"; a key ending in '*' covers every finding it begins.
const std::map<QString, QString>& Exceptions()
{
    static const std::map<QString, QString> exceptions {
        { QStringLiteral("Form_KyrMain/Panel_*& CoverPanel overlap"),
            QStringLiteral("the cover lies over the whole strip until an operator logs in") },
        { QStringLiteral("Form_KyrMain/Panel_Version & Panel_*"),
            QStringLiteral("the clock and the machine type stand over the title's lower half, "
                           "\"Stage Moving\" shows beneath them") },
        { QStringLiteral("*DefectInfo outside"),
            QStringLiteral("a map's defect tip waits outside the map until a defect is pointed at") },
        { QStringLiteral("FormStageControl/PanelMapArea/Marker*"),
            QStringLiteral("the stage marker is centred on the stage point, half over the map's edge at its limit") },
    };
    return exceptions;
}

bool Matches(const QString& pattern, const QString& key)
{
    if (!pattern.contains(QLatin1Char('*')))
        return pattern == key;
    QStringList parts = pattern.split(QLatin1Char('*'));
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(QStringLiteral(".*"))))
        .match(key)
        .hasMatch();
}

const QString* ExceptionFor(const QString& key)
{
    for (const auto& [pattern, why] : Exceptions())
        if (Matches(pattern, key))
            return &pattern;
    return nullptr;
}

// Findings of windows not mended yet, each to go as its window is mended.
const std::set<QString>& Backlog()
{
    static const std::set<QString> backlog = [] {
        std::set<QString> keys;
        for (const char* key : kLayoutBacklog)
            keys.insert(QString::fromUtf8(key));
        return keys;
    }();
    return backlog;
}

// The window of a row of the list, as the start-up made it.
TForm* WindowOf(const KyrWindowRow& row)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm*>(w); form && qstrcmp(w->metaObject()->className(), row.className) == 0)
            return form;
    return nullptr;
}

} // namespace

using WindowLayoutTest = StartupTest;

TEST_F(WindowLayoutTest, EveryWindowAndPageOfTheShippedMachineIsReadableAtTheShippedFont)
{
    CreateApplicationWindows();
    std::set<QString> seen;
    int windows = 0;
    for (const KyrWindowRow& row : KyrWindowList()) {
        if (IsPlaceholderRow(row))
            continue;
        TForm* form = WindowOf(row);
        ASSERT_NE(form, nullptr) << row.className;
        ++windows;
        const bool wasShown = form->isVisible();
        form->Show();
        QApplication::processEvents();
        for (const LayoutFinding& f : CheckWindowLayout(form)) {
            if (const QString* pattern = ExceptionFor(f.key()))
                seen.insert(*pattern);
            else if (Backlog().contains(f.key()))
                seen.insert(f.key());
            else
                ADD_FAILURE() << qPrintable(f.key()) << ": " << qPrintable(f.detail);
        }
        if (!wasShown)
            form->Hide();
        QApplication::processEvents();
    }
    EXPECT_GE(windows, 130);
    // An exception that no longer matches anything is left over from a mend.
    for (const auto& [key, why] : Exceptions())
        EXPECT_TRUE(seen.contains(key)) << "no longer found: " << qPrintable(key);
    // A mended backlog entry is only noted, so that a mend elsewhere never fails this test.
    for (const QString& key : Backlog())
        if (!seen.contains(key))
            std::cout << "mended, to leave the backlog: " << qPrintable(key) << '\n';
}
