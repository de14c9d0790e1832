#pragma once
// Where the transfer, vacuum and gas files live: the common data location of
// the system information, or, before that exists, the screens' fallback.

#include <QString>

[[nodiscard]] QString TransferHomePath();
