#pragma once

#include <QIcon>

namespace tamarel::host {

// The program's icon in the sizes 16, 24, 32, 48, 64, 128 and 256 pixels.
QIcon ProgramIcon();

} // namespace tamarel::host
