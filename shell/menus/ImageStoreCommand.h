#pragma once
// The strips' image-store command ("SPB_FileSave" of either strip, and the
// F8 key): the image store shown for screen 1 (main) or screen 0 (side), on
// one monitor where the active window is, else on the monitor left of the
// primary one with its extra view on the main screen. Its Save and Load then
// act on that screen.
void ShowImageStoreForScreen(int screen);
