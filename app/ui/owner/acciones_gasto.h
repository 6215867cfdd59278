#pragma once

#include <QString>
#include <optional>
#include <qcorotask.h>

class QWidget;

namespace tamarel {

// What the owner's expense actions changed.
enum class CambioGasto { editado, eliminado };
// "CambioGasto.editado", "CambioGasto.eliminado".
QString textoCambio(CambioGasto cambio);

// Fetches the expense, offers editing and deleting in a bottom sheet and runs the chosen action;
// reports its own errors and confirmations. Nothing when nothing changed.
QCoro::Task<std::optional<CambioGasto>> accionesGasto(QWidget* context, QString gastoId);

} // namespace tamarel
