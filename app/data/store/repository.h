#pragma once

#include "data/store/local_db.h"
#include "data/store/read_models.h"
#include "domain/schedule.h"

#include <QDateTime>

#include <qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tamarel {

// The collector workspace's access to the local store: reads with the engine's figures, and
// operations that write their rows and one outbox entry in one transaction.
//
// Every check that guards a write runs in the same closure on the database worker as the write,
// so two quick calls cannot both pass a balance check.
class Repository {
public:
    // The current instant (UTC); injected so that tests have a fixed "now" and "today".
    using Clock = std::function<QDateTime()>;

    explicit Repository(LocalDb& db, Clock now = {});

    LocalDb& db() const { return _db; }

    // Reads.
    QCoro::Task<std::vector<OutboxEntry>> pendientes();
    QCoro::Task<std::vector<RutaLocal>> rutas(bool soloSinCobrador = false);
    // `texto` already trimmed by the caller; at most 300 rows.
    QCoro::Task<std::vector<ClienteLocal>> clientes(std::string texto);
    QCoro::Task<std::vector<PagoLocal>> pagos(std::string creditoId);
    // Among the active credits of every route; none when not active. A credit whose status the
    // engine refuses raises that refusal.
    QCoro::Task<std::optional<CreditoItem>> credito(std::string creditoId);
    QCoro::Task<CreditosActivos> creditosActivos(bool soloSinCobrador = false);
    // The day's summary of the listed credits; the credits the list set aside (`apartados`) do not
    // count in what is expected today, so that the figures agree with the list.
    QCoro::Task<ResumenDia> resumenHoy(std::vector<CreditoItem> items,
                                       std::vector<CreditoSinEstado> apartados = {});
    // The same summary in two steps, so that a screen can send the store read along with the
    // list's and add the listed credits' own installments without copying the list.
    QCoro::Task<CobrosGuardadosHoy> cobrosGuardadosHoy();
    static ResumenDia resumenDia(const CobrosGuardadosHoy& guardados, const std::vector<CreditoItem>& items,
                                 const std::vector<CreditoSinEstado>& apartados = {});
    QCoro::Task<std::int64_t> saldo(std::string creditoId);
    QCoro::Task<CajaEstimada> cajaEstimada();
    QCoro::Task<std::optional<CapitalLocal>> capitalLocal();

    // Operations. Refusals raise ArgumentError with the message to show; store errors pass through.
    // `usuarioId` is the signed-in user's id.
    QCoro::Task<std::string> crearCliente(std::string nombre, std::string documento, std::string direccion,
                                          std::string barrio, std::string notas,
                                          std::optional<std::string> telefono,
                                          std::optional<std::string> rutaId);
    QCoro::Task<std::string> registrarGasto(std::string categoria, std::string fecha, std::int64_t monto,
                                            std::optional<std::string> nota, std::string usuarioId);
    // A new loan, or a renewal of `renovarId`.
    QCoro::Task<std::string> prestar(std::string clienteId, std::optional<std::string> renovarId,
                                     CreditTerms terms, std::string usuarioId);
    QCoro::Task<std::string> registrarPago(std::string creditoId, std::string fecha, std::string medio,
                                           std::int64_t monto, std::string usuarioId);
    QCoro::Task<void> reintentar(std::string outboxId);

    // Refuses a date after `hoy` with "La fecha no puede ser futura.".
    static void validarFecha(const std::string& fecha, const std::string& hoy);
    void validarFecha(const std::string& fecha) const;

    // The Bogotá date of the clock's current instant.
    std::string hoy() const;
    QDateTime ahora() const;

    // Runs on the worker: a credit's status on `fecha` from its stored rows.
    static CreditStatus _status(SQLite::Database& db, const std::string& creditoId, const std::string& fecha);
    // Runs on the worker: inserts one outbox row inside the caller's transaction.
    static void _enqueue(SQLite::Database& db, const std::string& id, const std::string& tipo,
                         const std::string& ruta, const Json& payload, const std::string& creadoEn);

    // ISO 8601 UTC text with milliseconds and a final Z.
    static std::string isoUtc(const QDateTime& instant);

private:
    LocalDb& _db;
    Clock _now;
};

} // namespace tamarel
