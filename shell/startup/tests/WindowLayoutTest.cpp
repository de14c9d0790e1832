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
        { QStringLiteral("FormStageControl/PanelMapArea/*Marker*"),
            QStringLiteral("the stage marker is drawn over the map and the wafer, centred on the stage point, half "
                           "over the map's edge at its limit") },
        { QStringLiteral("*/Image* & *Frame overlap"),
            QStringLiteral("a frame drawn over an image marks the area of it that is chosen") },
        { QStringLiteral("FormActiveDieMap/*Sub* outside"),
            QStringLiteral("the sub-die editor waits past the narrow window's right edge until editing a die's "
                           "sub-dies widens the window to show it") },
        { QStringLiteral("FormMPS/TGroupBox outside"),
            QStringLiteral("the option pages wait past the compact window's right edge until \">\" widens the "
                           "window to show them") },
        { QStringLiteral("ViewForm*/ViewBasePanel1/ViewBasePanel2P/ViewBasePanel outside"),
            QStringLiteral("the 1000-pixel image lies 4 or 8 pixels down inside two 4-pixel frames of a 1009-pixel "
                           "client, as the view's layout gives it: its last rows lie under the lower frame") },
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

// Pictures of windows after the start-up, each page of each page control,
// into the folder KYR_PICTURES_DIR names, of the windows KYR_PICTURES names
// (object names, separated by blanks).
TEST_F(WindowLayoutTest, PicturesOfNamedWindowsAndTheirPages)
{
    const QString folder = qEnvironmentVariable("KYR_PICTURES_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "KYR_PICTURES_DIR names no folder";
    QDir().mkpath(folder);
    CreateApplicationWindows();
    int saved = 0;
    for (const QString& name : qEnvironmentVariable("KYR_PICTURES").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QWidget* form = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name)
                form = w;
        if (!form)
            continue;
        form->show();
        QApplication::processEvents();
        const auto save = [&](const QString& suffix) {
            QApplication::processEvents();
            if (form->grab().save(folder + QLatin1Char('/') + name + suffix + QStringLiteral(".png")))
                ++saved;
        };
        save(QString());
        // Each page once; a nested control's pages with its own page shown.
        std::function<void(QWidget*, const QString&)> pages = [&](QWidget* root, const QString& prefix) {
            for (QTabWidget* tw : root->findChildren<QTabWidget*>()) {
                if (tw->parentWidget() && tw->parentWidget()->window() != form)
                    continue;
                // Only the outermost page controls below root; nested ones follow their page.
                bool nested = false;
                for (QWidget* p = tw->parentWidget(); p && p != root; p = p->parentWidget())
                    if (qobject_cast<QTabWidget*>(p))
                        nested = true;
                if (nested || !tw->isVisibleTo(form))
                    continue;
                const int before = tw->currentIndex();
                for (int i = 0; i < tw->count(); ++i) {
                    if (!tw->isTabVisible(i))
                        continue;
                    tw->setCurrentIndex(i);
                    const QString tag = prefix + QLatin1Char('-') + tw->widget(i)->objectName();
                    save(tag);
                    pages(tw->widget(i), tag);
                }
                tw->setCurrentIndex(before);
            }
        };
        pages(form, QString());
        form->hide();
    }
    EXPECT_GT(saved, 0);
}
