#pragma once
// A speed button whose caption is drawn one word a line, centred, as a
// button narrower than any two of its words would show it; the caption
// itself stays as it is. Kept on the button (a dynamic property), so that
// the face, the text fitting and the layout check all draw the same lines.

#include <QString>

class QAbstractButton;

void SetCaptionWordWrap(QAbstractButton* button, bool wrap);
[[nodiscard]] bool CaptionWordWrap(const QAbstractButton* button);
// The caption as the button's face draws it.
[[nodiscard]] QString ShownCaption(const QAbstractButton* button);
