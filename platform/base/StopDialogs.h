// The error box of an operation that stops, at the screen position every
// such box stands at. Kept apart from Dialogs.h, which nearly every file
// includes, so that its users alone depend on it.
#pragma once

#include <QString>

// An error message with OK at (kMessageX, kMessageY), through the dialog service.
void ErrorAtStopPosition(const QString& text);
