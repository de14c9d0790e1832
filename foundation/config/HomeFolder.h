#pragma once
// The common data location as a local folder, for the units that keep files
// there without needing the rest of the system information.

#include <QString>

// The shared system information's home path mapped under the root, or
// "<root>/Data" before that instance exists or when its key is empty.
[[nodiscard]] QString KyrHomeFolder();
