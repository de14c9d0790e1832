#pragma once
// The common start of the galleries that show the program's own windows as
// the program makes them: the application's name, the shared blocks of the
// simulated instrument, the working root's folders, every window created by
// the main block, and the main window shown. Header only: each gallery is an
// executable of its own.

#include <cstdio>

#include <QApplication>
#include <QDir>

#include "platform/base/Paths.h"
#include "platform/instrument/SharedBlockWriter.h"
#include "shell/KyrMainForm.h"
#include "shell/startup/MainBlock.h"

// False, with a message naming the tool, when the shared blocks are taken.
[[nodiscard]] inline bool StartGalleryWindows(const char* tool, SimSharedBlocks& blocks)
{
    QApplication::setApplicationName(QStringLiteral("KYR Controller"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (!blocks.writer().isOpen() || blocks.writer().anotherMaster()) {
        std::fprintf(stderr, "%s: the shared blocks are not free\n", tool);
        return false;
    }
    const QString root = KyrRoot();
    for (const char* folder : { "Data", "KYR/Data", "Temp" })
        QDir().mkpath(QDir(root).filePath(QString::fromLatin1(folder)));
    CreateApplicationWindows();
    Form_KyrMain->Show();
    return true;
}
