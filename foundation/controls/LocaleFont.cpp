#include "foundation/controls/LocaleFont.h"

#include <QFont>
#include <QLocale>

void SetLocaleFont(QFont& font)
{
    // The program's locale: the system's unless something set another.
    if (QLocale().language() != QLocale::Japanese)
        return;
    font.setFamilies(
        { QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP") });
}
