#pragma once
// Where the areas find the common data location. The system information
// supplies it once it is built; until a provider is installed the location
// is empty and each caller falls back to its own default folder.

#include <functional>

#include <QString>

[[nodiscard]] QString ScreensHomePath();
// Installs the provider (an empty function removes it).
void SetScreensHomePathProvider(std::function<QString()> provider);
