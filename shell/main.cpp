// The program's entry point. Until the application shell exists, kyr prepares
// its working root and says so.

#include <cstdio>

#include <QApplication>
#include <QDir>

#include "platform/base/Paths.h"
#include "platform/instrument/SharedBlockWriter.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KYR Controller"));

    // The simulated instrument owns the five shared blocks for the whole run,
    // before any window builds a link that opens them.
    SimSharedBlocks instrumentBlocks;

    const QString root = KyrRoot();
    for (const char* folder : {"Data", "KYR/Data", "Temp"})
        QDir().mkpath(QDir(root).filePath(QString::fromLatin1(folder)));

    std::printf("kyr %s: working root prepared at %s\n", KYR_VERSION, qPrintable(root));
    std::printf("kyr: the application shell is not built yet; nothing further to start.\n");
    return 0;
}
