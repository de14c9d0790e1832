#pragma once
// One field of the edge-search settings record, named by member, so that the
// files that store the record (the engine's line sets, the recipe's line
// file, the default parameter file) each list their keys once as a table.

#include <cstdint>
#include <variant>

#include <QString>

#include "measure/engine/ProfileSegment.h"

using TParamMember = std::variant<int32_t TMLineParam::*, double TMLineParam::*, uint8_t TMLineParam::*>;

// The field as its file stores it: integers in decimal, reals in the
// shortest general form.
[[nodiscard]] QString ParamFieldText(const TMLineParam& record, const TParamMember& member);
[[nodiscard]] bool ParamFieldIsReal(const TParamMember& member);
// Integers take the value as given (a byte keeps its low byte).
void SetParamField(TMLineParam& record, const TParamMember& member, double value);
