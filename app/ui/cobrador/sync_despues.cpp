#include "ui/cobrador/sync_despues.h"

#include <qcorofuture.h>

#include "data/sync/sync_service.h"

namespace tamarel {

QCoro::Task<> sincronizarDespues(SyncService& sync) {
    const bool habiaUna = sync.running();
    QFuture<void> run = sync.sync();
    if (!habiaUna)
        co_return;
    try {
        co_await run;
    } catch (...) {
        // Only a failed count refresh reaches here; the next run refreshes them again.
    }
    sync.sync();
}

} // namespace tamarel
