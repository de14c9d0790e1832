#pragma once
// A window opened by a command comes to the front: shown, raised over the
// windows already shown and made active, even when it was shown before and
// lies under others. Hiding and showing alone leaves such a window where it
// was in the stacking order.

class QWidget;

void ShowInFront(QWidget* window);
