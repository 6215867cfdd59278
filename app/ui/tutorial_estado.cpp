/*
 * Keeps the tour flag as one meta row per user; pending means only that the row is absent, so any
 * stored value, not just "1", counts as seen.
 */
#include "ui/tutorial_estado.h"

#include "data/store/local_db.h"

namespace tamarel::EstadoTutorial {

namespace {
std::string clave(const QString& usuarioId) {
    return "tutorial_" + usuarioId.toStdString();
}
} // namespace

QCoro::Task<bool> pendiente(LocalDb& db, QString usuarioId) {
    const auto visto = co_await db.getMeta(clave(usuarioId));
    co_return !visto.has_value();
}

QCoro::Task<> marcarVisto(LocalDb& db, QString usuarioId) {
    co_await db.setMeta(clave(usuarioId), "1");
}

} // namespace tamarel::EstadoTutorial
