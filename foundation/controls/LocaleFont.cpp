/*
 * Lists three Japanese Gothic families in order of preference, so Qt can fall back along them.
 */
#include "foundation/controls/LocaleFont.h"

#include <QFont>
#include <QLocale>

void SetLocaleFont(QFont& font)
{
    if (QLocale::system().language() != QLocale::Japanese)
        return;
    font.setFamilies(
        { QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP") });
}
