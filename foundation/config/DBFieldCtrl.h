#pragma once
// Adds a missing field to an existing Paradox or dBASE table without losing
// its records. Windows that own tables call it, with the table closed, when
// they find an older table without a field that they need.

#include <cstdint>

#include <QString>

#include "platform/db/Table.h"

// The database engine's field type codes that callers pass.
namespace bde {
// Logical types.
constexpr uint16_t fldZSTRING = 1;
constexpr uint16_t fldDATE = 2;
constexpr uint16_t fldBLOB = 3;
constexpr uint16_t fldBOOL = 4;
constexpr uint16_t fldINT16 = 5;
constexpr uint16_t fldINT32 = 6;
constexpr uint16_t fldFLOAT = 7;
constexpr uint16_t fldBCD = 8;
constexpr uint16_t fldBYTES = 9;
constexpr uint16_t fldTIME = 10;
constexpr uint16_t fldTIMESTAMP = 11;
constexpr uint16_t fldUINT16 = 12;
constexpr uint16_t fldUINT32 = 13;
constexpr uint16_t fldVARBYTES = 15;
constexpr uint16_t fldINT64 = 18;
// Subtypes.
constexpr uint16_t fldstMONEY = 21;
constexpr uint16_t fldstMEMO = 22;
constexpr uint16_t fldstBINARY = 23;
constexpr uint16_t fldstFMTMEMO = 24;
constexpr uint16_t fldstOLEOBJ = 25;
constexpr uint16_t fldstGRAPHIC = 26;
constexpr uint16_t fldstAUTOINC = 29;
// Paradox types.
constexpr uint16_t fldPDXCHAR = 0x101;
constexpr uint16_t fldPDXNUM = 0x102;
constexpr uint16_t fldPDXMONEY = 0x103;
constexpr uint16_t fldPDXDATE = 0x104;
constexpr uint16_t fldPDXSHORT = 0x105;
constexpr uint16_t fldPDXMEMO = 0x106;
constexpr uint16_t fldPDXBINARYBLOB = 0x107;
constexpr uint16_t fldPDXFMTMEMO = 0x108;
constexpr uint16_t fldPDXOLEBLOB = 0x109;
constexpr uint16_t fldPDXGRAPHIC = 0x10A;
constexpr uint16_t fldPDXLONG = 0x10B;
constexpr uint16_t fldPDXTIME = 0x10C;
constexpr uint16_t fldPDXDATETIME = 0x10D;
constexpr uint16_t fldPDXBOOL = 0x10E;
constexpr uint16_t fldPDXAUTOINC = 0x10F;
constexpr uint16_t fldPDXBYTES = 0x110;
constexpr uint16_t fldPDXBCD = 0x111;
}  // namespace bde

#pragma pack(push, 1)
// Callers fill it with zeros before use (TFieldChangeRec rec{}).
struct TFieldChangeRec {
    char FieldName[32];  // zero-terminated, at most 31 characters
    uint16_t FieldType;  // a code of namespace bde
    uint16_t SubType;    // 0 for none
    uint16_t Length;     // first size unit; 0 for none
    uint8_t Precision;   // second size unit; 0 for none
};
#pragma pack(pop)
static_assert(sizeof(TFieldChangeRec) == 39);

class TDBFieldCtrl {
public:
    // Adds the described field as the last field of the table, keeping every
    // record; the table's open state is as before afterwards. Raises
    // EDatabaseError with the restructuring messages, or the table's errors.
    void AddField(Table& table, const TFieldChangeRec& change);
    // The same with the record filled from the arguments.
    void AddField(Table& table, const QString& fieldName, uint16_t fieldType, uint16_t subType = 0, uint16_t length = 0);

    // The table layer's field for a change record; raises EDatabaseError for an unknown type.
    [[nodiscard]] static TFieldDef FieldDefOf(const TFieldChangeRec& change);
};
