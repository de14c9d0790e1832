/*
 * Builds test input in memory: one well-formed result text, and random damage to such a text for
 * loops that feed broken input to a parser. TwoWafers can serve as the seed of Mutate, and
 * FuzzInputs settles how many rounds a loop runs. The caller owns the random generator, so a round
 * can be repeated from the same generator state.
 */
#pragma once
// A small result file of two wafers (slots 1 and 2) for the reader, merge and
// export tests.

#include <random>

#include <QByteArray>
#include <QtGlobal>

namespace krffixture
{

// The figures agree with each other, so change them together. DSIZE is the diagonal of XSIZE and
// YSIZE (2.5 and 4.0 give 4.717), DEFECTAREA is their product (10.0), and NDEFECT equals the
// number of defect rows, 3 and then 2. The second wafer has no DiePitch, SampleTestPlan or
// ClassLookup of its own, and its last defect has negative die indices.
inline QByteArray TwoWafers()
{
    // The class name "PARTICLE; LARGE" holds a semicolon inside quotes, so a reader that ends a
    // statement at the first semicolon breaks on it.
    return QByteArrayLiteral("FileVersion 1 1;\n"
                             "FileTimestamp 03-04-26 10:00:00;\n"
                             "InspectionStationID \"KLA\" \"2139\" \"TOOL1\";\n"
                             "SampleType WAFER;\n"
                             "ResultTimestamp 03-04-26 09:58:12;\n"
                             "LotID \"LOT42\";\n"
                             "SampleSize 1 200;\n"
                             "SetupID \"PLAN7\" 03-04-26 09:00:00;\n"
                             "StepID \"METAL1\";\n"
                             "SampleOrientationMarkType NOTCH;\n"
                             "OrientationMarkLocation DOWN;\n"
                             "DiePitch 1.0000000000e+04 2.0000000000e+04;\n"
                             "DieOrigin 0.0 0.0;\n"
                             "WaferID \"W01\";\n"
                             "Slot 1;\n"
                             "SampleCenterLocation 1.0e+05 9.5e+04;\n"
                             "ClassLookup 2\n"
                             " 0 \"UNCLASSIFIED\"\n"
                             " 1 \"PARTICLE; LARGE\";\n"
                             "InspectionTest 1;\n"
                             "SampleTestPlan 3\n"
                             " 0 0\n"
                             " 1 0\n"
                             " 0 1;\n"
                             "AreaPerTest 3.0e+10;\n"
                             "DefectRecordSpec 13 DEFECTID XREL YREL XINDEX YINDEX XSIZE YSIZE DEFECTAREA DSIZE "
                             "CLASSNUMBER TEST CLUSTERNUMBER ROUGHBINNUMBER ;\n"
                             "DefectList\n"
                             " 1 1250.0 500.0 0 0 2.5 4.0 10.0 4.717 1 1 0 0\n"
                             " 2 9000.0 19000.0 1 0 0.8 0.6 0.48 1.0 3 1 0 0\n"
                             " 3 10.0 20.0 0 1 12.0 3.0 36.0 12.369 7 1 0 0 ;\n"
                             "SummarySpec 5 TESTNO NDEFECT DEFDENSITY NDIE NDEFDIE ;\n"
                             "SummaryList\n"
                             " 1 3 0.1 3 3;\n"
                             "WaferID \"W02\";\n"
                             "Slot 2;\n"
                             "OrientationMarkLocation RIGHT;\n"
                             "SampleCenterLocation 1.0e+05 1.0e+05;\n"
                             "InspectionTest 1;\n"
                             "DefectRecordSpec 13 DEFECTID XREL YREL XINDEX YINDEX XSIZE YSIZE DEFECTAREA DSIZE "
                             "CLASSNUMBER TEST CLUSTERNUMBER ROUGHBINNUMBER ;\n"
                             "DefectList\n"
                             " 11 100.0 200.0 2 3 1.0 1.0 1.0 1.414 4 1 0 0\n"
                             " 12 300.0 400.0 -1 -2 5.0 6.0 30.0 7.81 5 1 0 0 ;\n"
                             "SummarySpec 5 TESTNO NDEFECT DEFDENSITY NDIE NDEFDIE ;\n"
                             "SummaryList\n"
                             " 1 2 0.1 2 2;\n"
                             "EndOfFile;\n");
}

// Inputs a mangled-input loop tries: a few thousand, or KYR_FUZZ_INPUTS for
// a longer run by hand.
inline int FuzzInputs(int usual)
{
    // An unset, non-numeric or zero variable reads as 0 and, like a negative one, falls back to
    // the usual count.
    const int asked = qEnvironmentVariableIntValue("KYR_FUZZ_INPUTS");
    return asked > 0 ? asked : usual;
}

// Mutations of a seed for the mangled-input loops: flipped bytes, inserted
// separators and digits, cut and doubled pieces, inserted large numbers; the
// same sequence for the same generator.
inline QByteArray Mutate(const QByteArray& seed, std::mt19937& rng)
{
    QByteArray s = seed;
    static const char kPieces[] = ";\" \n0123456789.-eE+";
    // One to eight edits. A truncation at position 0 leaves nothing, and the loop then stops,
    // since the modulo by the size below would divide by zero.
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !s.isEmpty(); ++e) {
        const auto at = static_cast<qsizetype>(rng() % static_cast<unsigned>(s.size()));
        switch (rng() % 6) {
        case 0:
            s[at] = static_cast<char>(rng() % 256);
            break;
        case 1:
            // The size less one leaves out the terminating NUL of the literal.
            s.insert(at, kPieces[rng() % (sizeof(kPieces) - 1)]);
            break;
        case 2:
            // Takes out 0 to 39 bytes, fewer when the end comes first.
            s.remove(at, static_cast<qsizetype>(rng() % 40));
            break;
        case 3:
            // Copies up to 60 bytes from a random place, which doubles whole statements or parts
            // of them.
            s.insert(at, s.mid(static_cast<qsizetype>(rng() % static_cast<unsigned>(s.size())), 60));
            break;
        case 4:
            s.truncate(at);
            break;
        default:
            // The shift by 2^31 spreads the unsigned draw over the signed 32-bit range, so
            // negative numbers come up too.
            s.insert(at, QByteArray::number(static_cast<qint64>(rng()) - 2147483648LL));
            break;
        }
    }
    return s;
}

} // namespace krffixture
