#pragma once
// The measurement's log category, shared by its windows and its engine.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMeasure)
