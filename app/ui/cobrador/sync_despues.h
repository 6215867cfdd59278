#pragma once

#include <qcorotask.h>

namespace tamarel {

class SyncService;

// Asks for a sync that sees what was stored just now. A run already in flight may be past its
// push, so when one is running another is started once it ends. Not awaited by its callers; the
// service outlives every screen.
QCoro::Task<> sincronizarDespues(SyncService& sync);

} // namespace tamarel
