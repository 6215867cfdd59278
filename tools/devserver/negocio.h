#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/credit_status.h"
#include "servidor_local/servidor_local.h"

// The demo business: one business kept in memory, with its users, routes, clients, credits,
// payments, adjustments, expenses, cash boxes and capital. The collector's sync and the owner's
// requests read and change these same records; statements are computed with the program's own
// credit engine. Every member is guarded by `mutex`, which the route handlers hold while they work.
namespace tamarel::devserver {

using Json = nlohmann::ordered_json;

// Rows in the order they were first stored, each with the sync cursor at which it last changed.
class Tabla {
public:
    Json* find(const std::string& id);
    const Json* find(const std::string& id) const;
    // Inserts the row, or replaces the one with its id in place.
    void put(Json row, std::int64_t seq);
    void touch(const std::string& id, std::int64_t seq);
    bool erase(const std::string& id);
    std::vector<Json> cambiosDesde(std::int64_t desde) const;

    struct Fila {
        Json row;
        std::int64_t seq = 0;
    };
    // The rows to reshape in place; the id map is made again at the next lookup.
    std::vector<Fila>& filas() {
        _indiceCompleto = false;
        return _filas;
    }
    const std::vector<Fila>& filas() const { return _filas; }
    void clear() {
        _filas.clear();
        _indice.clear();
        _indiceCompleto = true;
    }

private:
    // Where each id sits, so that a lookup does not walk the rows. A position is checked before
    // it is trusted, and the map is made again when it no longer holds or the rows were handed
    // out to be reshaped; a complete map answers a missing id without a walk.
    std::ptrdiff_t _posicion(const std::string& id);
    std::unordered_map<std::string, std::size_t> _indice;
    bool _indiceCompleto = true;
    std::vector<Fila> _filas;
};

struct NegocioOptions {
    std::string claveDueno = "demo1234";
    std::string claveCobrador = "demo1234";
    std::string hoy;     // fixed Bogotá date for tests; empty: the real day
    bool sembrar = true; // seeds a few weeks of history
};

// A refusal in the server's form: status, short code and Spanish message.
struct Rechazo : std::runtime_error {
    Rechazo(int status, std::string error, const std::string& message)
        : std::runtime_error(message), status(status), error(std::move(error)), message(message) {}
    int status;
    std::string error;
    std::string message;
};

class Negocio {
public:
    static constexpr const char* kNegocioId = "n-demo";
    static constexpr const char* kDuenoId = "u-dueno";
    static constexpr const char* kCobradorId = "u-cobrador";
    static constexpr const char* kDueno = "dueno";
    static constexpr const char* kCobrador = "cobrador";

    Negocio(test::FakeServer& server, NegocioOptions options);

    mutable std::recursive_mutex mutex;

    std::string hoy() const;
    std::string ahora() const; // UTC, ISO 8601 with milliseconds
    std::int64_t next() { return ++_seq; }
    std::int64_t cursor() const { return _seq; }
    std::string nuevoId(const char* prefijo) { return prefijo + std::to_string(++_ids); }

    // The engine's view of a stored credit on `dia` (today when empty); raises the engine's errors.
    CreditStatus estado(const std::string& creditoId, std::string dia = {}) const;
    Json estadoCuenta(const std::string& creditoId) const;
    Json detalle(const std::string& creditoId) const;
    Json resumenCredito(const Json& credito) const;
    Json capital() const;
    Json caja(const std::string& cobradorId, const std::string& fecha) const;
    Json pull(std::int64_t desde, const test::FakeUser& user) const;
    Json usuarioPublico(const Json& usuario) const;
    Json rutaPublica(const Json& ruta) const;

    // Commands shared by the collector's pushes and the owner's requests. Each gives the stored
    // row, or raises Rechazo. An id already stored answers its row again.
    Json crearCliente(const Json& body);
    Json crearCredito(const Json& body, const std::string& cobradorId);
    Json registrarPago(const Json& body, const std::string& cobradorId);
    Json registrarGasto(const Json& body, const std::string& cobradorId);
    // A debt brought in by the client import: a credit without interest from today, in
    // installments of `cuota` (the last one takes what is left), that took nothing from the base.
    Json crearDeudaImportada(const std::string& clienteId, std::int64_t deuda, std::int64_t cuota,
                             const std::string& frecuencia);
    // A credit that came in with the import: its money left before the business used the app.
    static bool esImportado(const Json& credito);
    // Puts a credit in step with its payments: "pagado" once nothing is owed, "activo" again when
    // a payment that settled it goes away.
    void revisarEstado(const std::string& creditoId);
    void movimiento(const std::string& cobradorId, const std::string& fecha, const std::string& tipo,
                    std::int64_t monto, Json nota, Json referencia);
    void eliminado(const std::string& entidad, const std::string& id);
    // The collector whose route holds the credit's client, or none.
    std::optional<std::string> cobradorDeCredito(const std::string& creditoId) const;
    std::string nombreUsuario(const std::string& id) const;
    // An expense counts in the capital, the closings and the metrics until a correction annuls it.
    static bool gastoVigente(const Json& gasto);
    // Signs the user's password and login name into the session routes.
    void publicarUsuario(const Json& usuario);
    void reiniciar();

    Tabla usuarios, rutas, clientes, creditos, pagos, ajustes, gastos, capitalMovs;
    Tabla cierresDueno;                                     // the owner's own closings
    std::map<std::string, std::vector<Installment>> cuotas; // by credit id
    std::map<std::string, std::string> claves;              // by user id
    // Cash movements and closings by collector id, then date.
    std::map<std::string, std::map<std::string, std::vector<Json>>> movimientos;
    std::map<std::string, std::map<std::string, Json>> cierres;
    struct Eliminado {
        Json row;
        std::int64_t seq;
    };
    std::vector<Eliminado> eliminados;
    std::string nombre = "Inversiones La Esperanza";
    bool trabajaSolo = false;
    bool borrado = false;

private:
    void sembrarHistoria();
    // This morning's work, left open: a base handed over, a few payments, an expense.
    void sembrarManana();
    test::FakeServer& _server;
    NegocioOptions _options;
    std::int64_t _seq = 0;
    std::int64_t _ids = 0;
};

// A handler that runs under the business's lock, turns Rechazo into the server's refusal and
// answers 401 for a business that was deleted.
using Accion = std::function<test::Response(Negocio&, const test::Request&)>;
test::Handler bajoLlave(std::shared_ptr<Negocio> negocio, Accion accion);
// Refuses with 403 unless the signed-in user is the owner.
void soloDueno(const test::Request& request);

// Reading a request body: a text key (none when missing, null or not a text), trimmed.
std::optional<std::string> texto(const Json& body, const char* key);
Json textoONull(const Json& body, const char* key);

} // namespace tamarel::devserver
