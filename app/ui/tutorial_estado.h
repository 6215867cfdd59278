#pragma once

#include <QString>
#include <qcorotask.h>

namespace tamarel {

class LocalDb;

// Whether a user has seen the guided tour, per user, in the store's meta table ("tutorial_" + the
// user's id). A wiped store keeps these keys, so a user who signs in again is not shown it again.
namespace EstadoTutorial {
// True while that user never finished or skipped the tour.
QCoro::Task<bool> pendiente(LocalDb& db, QString usuarioId);
QCoro::Task<> marcarVisto(LocalDb& db, QString usuarioId);
} // namespace EstadoTutorial

} // namespace tamarel
