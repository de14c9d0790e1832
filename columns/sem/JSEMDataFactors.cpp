// The J-type record's aligners and scan factors: plain setters with link
// getters for the aligner values, factor setters (which mark FactorChanged)
// for the coil, field-size, magnification and deflection factors.
#include "columns/sem/JSEMData.h"
#include "columns/sem/JSEMDataLink.h"

// Field Name goes out through LinkSet and comes back through LinkGet.
#define JSEM_ALIGNER(Name, LinkSet, LinkGet)                                                              \
    void TJSEMData::Set##Name(double v)                                                                  \
    {                                                                                                    \
        Name = v;                                                                                        \
        jsemdata::send([v](TKyrCom& c) { c.LinkSet(v); });                                               \
    }                                                                                                    \
    double TJSEMData::Get##Name() const                                                                  \
    {                                                                                                    \
        return jsemdata::linkValue(Name, [](TKyrCom& c) { return c.LinkGet(); });                        \
    }
// The setter stores the value first, then sends it to the link, then calls markFactor. No step
// compares v with the old value, so setting the same number again also sends and marks. Loading a
// factor file runs these same setters through the item tables, once for each value. The lambda
// copies v, so it does not depend on the caller's variable.
#define JSEM_FACTOR_SETTER(Name, LinkSet)                                                                 \
    void TJSEMData::Set##Name(double v)                                                                  \
    {                                                                                                    \
        Name = v;                                                                                        \
        jsemdata::send([v](TKyrCom& c) { c.LinkSet(v); });                                               \
        markFactor();                                                                                    \
    }
// Adds a getter to JSEM_FACTOR_SETTER, so both kinds of factor share one setter body and one
// marking rule. The field name is pasted into the method names: JSEM_FACTOR(MagXK, SetSemMagXK,
// GetSemMagXK) defines TJSEMData::SetMagXK and GetMagXK over the field MagXK. The getter hands
// linkValue both the stored field and a way to ask the link, so the choice between the two is made
// there and not here. The field and both methods must already be declared in the class, or the
// expansion does not compile.
#define JSEM_FACTOR(Name, LinkSet, LinkGet)                                                               \
    JSEM_FACTOR_SETTER(Name, LinkSet)                                                                    \
    double TJSEMData::Get##Name() const                                                                  \
    {                                                                                                    \
        return jsemdata::linkValue(Name, [](TKyrCom& c) { return c.LinkGet(); });                        \
    }
// An aligner's four values and its eight coil factors.
#define JSEM_ALIGNER_SET(N)                                                                               \
    JSEM_ALIGNER(Align##N##ShiftX, SetSemAlign##N##ShiftX, GetSemAlign##N##ShiftX)                        \
    JSEM_ALIGNER(Align##N##ShiftY, SetSemAlign##N##ShiftY, GetSemAlign##N##ShiftY)                        \
    JSEM_ALIGNER(Align##N##TiltX, SetSemAlign##N##TiltX, GetSemAlign##N##TiltX)                           \
    JSEM_ALIGNER(Align##N##TiltY, SetSemAlign##N##TiltY, GetSemAlign##N##TiltY)                           \
    JSEM_FACTOR(Align##N##ShiftXUK, SetSemAlign##N##ShiftXUK, GetSemAlign##N##ShiftXUK)                   \
    JSEM_FACTOR(Align##N##ShiftYUK, SetSemAlign##N##ShiftYUK, GetSemAlign##N##ShiftYUK)                   \
    JSEM_FACTOR(Align##N##TiltXUK, SetSemAlign##N##TiltXUK, GetSemAlign##N##TiltXUK)                      \
    JSEM_FACTOR(Align##N##TiltYUK, SetSemAlign##N##TiltYUK, GetSemAlign##N##TiltYUK)                      \
    JSEM_FACTOR(Align##N##ShiftXLK, SetSemAlign##N##ShiftXLK, GetSemAlign##N##ShiftXLK)                   \
    JSEM_FACTOR(Align##N##ShiftYLK, SetSemAlign##N##ShiftYLK, GetSemAlign##N##ShiftYLK)                   \
    JSEM_FACTOR(Align##N##TiltXLK, SetSemAlign##N##TiltXLK, GetSemAlign##N##TiltXLK)                      \
    JSEM_FACTOR(Align##N##TiltYLK, SetSemAlign##N##TiltYLK, GetSemAlign##N##TiltYLK)

// Each call defines 24 methods, a setter and a getter for 12 fields: with N = 1 the first pair is
// SetAlign1ShiftX and GetAlign1ShiftX, and the last is SetAlign1TiltYLK and GetAlign1TiltYLK.
// Aligner 2 has just an X and a Y and no coil factors, so it is written out by hand below and does
// not fit this macro. The file tables in JSEMDataFiles.cpp take the addresses of these methods by
// the same names, so a renamed field has to be renamed there as well.
JSEM_ALIGNER_SET(1)
JSEM_ALIGNER_SET(3)
JSEM_ALIGNER_SET(4)
JSEM_ALIGNER(Align2X, SetSemAlign2X, GetSemAlign2X)
JSEM_ALIGNER(Align2Y, SetSemAlign2Y, GetSemAlign2Y)

JSEM_FACTOR(FSXXK, SetSemFieldSizeXXK, GetSemFieldSizeXXK)
JSEM_FACTOR(FSXYK, SetSemFieldSizeXYK, GetSemFieldSizeXYK)
JSEM_FACTOR(FSYXK, SetSemFieldSizeYXK, GetSemFieldSizeYXK)
JSEM_FACTOR(FSYYK, SetSemFieldSizeYYK, GetSemFieldSizeYYK)
JSEM_FACTOR(MagXK, SetSemMagXK, GetSemMagXK)
JSEM_FACTOR(MagYK, SetSemMagYK, GetSemMagYK)
JSEM_FACTOR(MagRatioXK, SetSemMagRatioXK, GetSemMagRatioXK)
JSEM_FACTOR(MagRatioYK, SetSemMagRatioYK, GetSemMagRatioYK)

// The deflection factors have stored getters.
JSEM_FACTOR_SETTER(Vax, SetSemDefVax)
JSEM_FACTOR_SETTER(Vay, SetSemDefVay)
JSEM_FACTOR_SETTER(Vbx, SetSemDefVbx)
JSEM_FACTOR_SETTER(Vby, SetSemDefVby)
JSEM_FACTOR_SETTER(Cax, SetSemDefCax)
JSEM_FACTOR_SETTER(Cay, SetSemDefCay)
JSEM_FACTOR_SETTER(Cbx, SetSemDefCbx)
JSEM_FACTOR_SETTER(Cby, SetSemDefCby)

#undef JSEM_ALIGNER_SET
#undef JSEM_FACTOR
#undef JSEM_FACTOR_SETTER
#undef JSEM_ALIGNER
