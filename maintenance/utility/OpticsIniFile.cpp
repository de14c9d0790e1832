/*
 * Loads the aperture table from an INI file and falls back to built-in defaults when the file is
 * missing or refused. Load reads the head section first, then one "AP" section per aperture
 * through readAperture, into a separate list that replaces the items only on success. The defaults
 * pass through readAperture as well, so both ways fill the lens table by the same rules.
 */
#include "maintenance/utility/OpticsIniFile.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "maintenance/utility/SectionValues.h"
#include "platform/base/Dialogs.h"
#include "platform/base/Paths.h"

Q_LOGGING_CATEGORY(lcApInit, "kyr.maintenance.apinit")

namespace opticsinifile
{
const QString kParameterSection = QStringLiteral("__PARAMETER");

// The middle of the C.L. table is always read; these stand for missing keys.
struct MiddleKey {
    int tenths;
    double def;
};
// Keys are tenths of a kilovolt, so 68 is 6.8 kV. Together with the ranges below they cover 55 to
// 80, the 26 entries of CLAtExt.
constexpr MiddleKey kMiddle[] = { { 68, 0.6 }, { 69, 0.2 }, { 70, -0.3 }, { 71, -0.7 }, { 72, -1.2 }, { 73, -1.6 },
    { 74, -2.1 }, { 75, -2.5 }, { 76, -2.9 } };
constexpr int kUpFrom = 77;
constexpr int kUpTo = 80;
constexpr int kDownFrom = 67;
constexpr int kDownTo = 55;

QString clKey(int tenths)
{
    return QStringLiteral("CL_AT_EXT%1").arg(tenths);
}

struct Parameters {
    int count = TOpticsInitData::kDefaultCount;
    double minExt = 6.8;
    double maxExt = 7.6;
};

// One aperture's section; a key outside the middle that is missing continues
// the straight line through the two entries on its inner side.
void readAperture(const SectionValues& s, const Parameters& p, int apNo, TApertureInitData& ap)
{
    ap.ApNo = apNo;
    ap.Probe = s.number("PROBE", 1300.0);
    ap.Diameter = s.number("DIAMETER", 300.0);
    ap.DispIp = s.text("DISPIP", QStringLiteral("10"));
    ap.XPosition = s.integer(QStringLiteral("XPOSITION"), 0);
    ap.YPosition = s.integer(QStringLiteral("YPOSITION"), 0);
    ap.MinExt = p.minExt;
    ap.MaxExt = p.maxExt;
    auto cl = [&ap](int tenths) -> double& { return ap.CLAtExt[static_cast<size_t>(TApertureInitData::CLIndex(tenths))]; };
    // The middle has to be filled first, since both loops below build on it.
    for (const MiddleKey& m : kMiddle)
        cl(m.tenths) = s.number(clKey(m.tenths), m.def);
    // Working outward means the two inner entries are already set. With the defaults, 77 becomes 2
    // * -2.9 - (-2.5) = -3.3.
    for (int n = kUpFrom; n <= kUpTo; ++n)
        cl(n) = s.Has(clKey(n)) ? s.number(clKey(n), 0.0) : 2 * cl(n - 1) - cl(n - 2);
    // The same going down: 67 becomes 2 * 0.6 - 0.2 = 1.0 with the defaults. A key that is present
    // also shifts the missing ones beyond it.
    for (int n = kDownFrom; n >= kDownTo; --n)
        cl(n) = s.Has(clKey(n)) ? s.number(clKey(n), 0.0) : 2 * cl(n + 1) - cl(n + 2);
}
} // namespace opticsinifile

TOpticsInitData::TOpticsInitData(QObject* owner, const QString& fileName)
    : owner_(owner)
    , fileName_(fileName)
{
    // Loading can show a message box, so constructing this object may wait for the user.
    Load();
}

TOpticsInitData::~TOpticsInitData() = default;

TApertureInitData* TOpticsInitData::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

TApertureInitData* TOpticsInitData::Add()
{
    // The list holds pointers, so the returned address stays valid as the list grows, until the
    // next Load replaces the items.
    items_.push_back(std::make_unique<TApertureInitData>());
    return items_.back().get();
}

void TOpticsInitData::loadDefaults(int count)
{
    items_.clear();
    const SectionValues none {QString(), QString()};
    for (int i = 0; i < count; ++i)
        opticsinifile::readAperture(none, {}, i, *Add());
}

void TOpticsInitData::Load()
{
    using namespace opticsinifile;
    // Cleared first and set again only at the end, so each early return leaves it false.
    fromFile_ = false;
    const QString path = ResolvePath(fileName_);
    if (!QFileInfo(path).isFile()) {
        MessageDlg(QStringLiteral("Aperture Data File Open Error"), TMsgDlgType::mtError, mbOK);
        loadDefaults(kDefaultCount);
        return;
    }
    // Everything is read and checked before the items are replaced.
    std::vector<std::unique_ptr<TApertureInitData>> read;
    try {
        const SectionValues head(path, kParameterSection);
        Parameters p;
        p.count = head.integer(QStringLiteral("TOTAL_NO"), kDefaultCount);
        p.minExt = head.number("MIN_EXT", 6.8);
        p.maxExt = head.number("MAX_EXT", 7.6);
        // Zero is accepted and gives an empty list.
        if (p.count < 0 || p.count > kMaxCount) {
            MessageDlg(QStringLiteral("%1: \"TOTAL_NO\" %2 is outside 0 to %3; %4 apertures are used.")
                           .arg(fileName_)
                           .arg(p.count)
                           .arg(kMaxCount)
                           .arg(kDefaultCount),
                TMsgDlgType::mtWarning, mbOK);
            // Only the count is replaced; the sections are still read from the file, and fromFile_
            // becomes true.
            p.count = kDefaultCount;
        }
        for (int i = 0; i < p.count; ++i) {
            read.push_back(std::make_unique<TApertureInitData>());
            readAperture(SectionValues(path, QStringLiteral("AP%1").arg(i)), p, i, *read.back());
        }
    } catch (const EColumnFileError& e) {
        qCWarning(lcApInit) << e.Message();
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        loadDefaults(kDefaultCount);
        return;
    }
    // The old apertures are destroyed here, so pointers from an earlier GetItem or Add must not be
    // used after a reload.
    items_ = std::move(read);
    fromFile_ = true;
}
