#pragma once
// How an area's or a measurement line's outline is drawn; the processing
// areas and the measure area share the styles and their stored numbers.

#include <cstdint>

enum class TProcLineStyle : uint8_t { plsBoldLine, plsFineLine, plsDotLine, plsDashLine, plsTransparent };
