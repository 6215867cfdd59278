/*
 * Synchronizes the local SQLite store with the server in one run. The run pushes pending outbox
 * entries in ordenDeEnvio order, then pulls the changes since the stored cursor and applies them
 * in one transaction, then records the instant as ultima_sync. sync() gives concurrent callers the
 * same QFuture. _run turns each failure kind into a SyncState and a message, and it ends every run
 * with refreshCounts, so the counts and the changed() signal follow each outcome. During the pull
 * each row is first filtered by shape, then written inside its own savepoint, so a malformed row
 * is counted in Omitidas and skipped instead of failing the pull. For a collector, the pull also
 * purges the local routes that are no longer assigned and caches the day's cash box in meta.
 */
#include "data/sync/sync_service.h"

#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <qcorofuture.h>
#include <sqlite3.h>

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "data/api/api_client.h"
#include "data/api/reply_decoding.h"
#include "data/store/fechas_servidor.h"
#include "data/store/local_db.h"
#include "data/store/outbox_orden.h"
#include "data/store/outbox_rutas.h"
#include "errors.h"
#include "montos_servidor.h"

namespace tamarel {

namespace {

Q_LOGGING_CATEGORY(lcSync, "tamarel.sync")

using Json = nlohmann::ordered_json;

// Set as _lastError when _run catches SessionExpiredException.
const char kSesionVencida[] = "La sesión venció. Inicie sesión de nuevo.";

// One pending outbox row as _push reads it. Its rowid goes to ordenDeEnvio together with id, tipo,
// payload and creadoEn.
struct FilaOutbox {
    std::string id;
    std::string tipo;
    std::string ruta;
    std::string payload;
    int intentos = 0;
    std::string creadoEn;
    std::int64_t rowid = 0;
};

// The whole text must be consumed. "5000" gives 5000 and "-12" gives -12, while "5000.0", " 5",
// "+5", "" and digits beyond 64 bits (result_out_of_range) all give none.
std::optional<std::int64_t> enteroDecimal(const std::string& texto) {
    std::int64_t valor = 0;
    const char* fin = texto.data() + texto.size();
    const auto [ptr, ec] = std::from_chars(texto.data(), fin, valor);
    if (texto.empty() || ec != std::errc() || ptr != fin)
        return std::nullopt;
    return valor;
}

// Chooses how enlazar checks a value: `entero` columns accept only whole numbers, and `otra`
// columns bind any value by its JSON type.
enum class Columna { entero, otra };

// Binds one value of a row object; a missing key binds null. An integer column takes a whole number
// within 64 bits (5000, 5000.0) or a text of decimal digits; any other value refuses the row, so
// the store never holds a real, a text or a list where it counts money.
void enlazar(SQLite::Statement& st, int indice, const Json& fila, const char* clave,
             Columna tipo = Columna::otra) {
    const auto it = fila.find(clave);
    if (it == fila.end() || it->is_null()) {
        st.bind(indice);
        return;
    }
    const Json& v = *it;
    if (tipo == Columna::entero) {
        // A text goes through enteroDecimal and any other value through montoExacto. For example,
        // "7" and 7.0 both bind 7, while 7.5, "7.5" or true refuse the row.
        const auto numero = v.is_string() ? enteroDecimal(v.get_ref<const std::string&>()) : montoExacto(v);
        if (!numero)
            throw RegistroInvalido(std::string("\"") + clave + "\" debe ser un entero de 64 bits, llegó " +
                                   v.type_name() + ".");
        st.bind(indice, *numero);
        return;
    }
    // In an `otra` column, booleans bind as 1 or 0. An unsigned integer above INT64_MAX cannot fit
    // in int64 and binds as a real. Objects and arrays bind as their JSON text.
    if (v.is_boolean()) {
        st.bind(indice, v.get<bool>() ? 1 : 0);
    } else if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            st.bind(indice, v.get<double>());
        else
            st.bind(indice, v.get<std::int64_t>());
    } else if (v.is_number_float()) {
        st.bind(indice, v.get<double>());
    } else if (v.is_string()) {
        st.bind(indice, v.get_ref<const std::string&>());
    } else {
        st.bind(indice, v.dump());
    }
}

// Only a JSON true binds 1. A missing key, null, 1 or "true" all bind 0.
void enlazarActivo(SQLite::Statement& st, int indice, const Json& fila) {
    const auto it = fila.find("activo");
    st.bind(indice, it != fila.end() && it->is_boolean() && it->get<bool>() ? 1 : 0);
}

// A missing or null list counts as empty; any other shape than a list fails the pull.
const Json& lista(const Json& reply, const char* clave) {
    // The static empty array gives the reference a lifetime beyond the call, and it lets callers
    // loop over an absent list with no special case.
    static const Json vacia = Json::array();
    const auto it = reply.find(clave);
    if (it == reply.end() || it->is_null())
        return vacia;
    if (!it->is_array()) {
        qCWarning(lcSync).noquote()
            << QStringLiteral("Sincronización: \"%1\" no es una lista.").arg(QString::fromUtf8(clave));
        // A top-level list of the wrong type fails the whole pull as an unreadable reply, reported
        // with status 200.
        throw api::unreadableReply(200, api::kWrongShapeMessage);
    }
    return *it;
}

void ejecutar(SQLite::Database& db, const char* sql, const std::string& id) {
    SQLite::Statement st(db, sql);
    st.bind(1, id);
    st.exec();
}

// The text form of a value as stored in meta.
std::string textoDe(const Json& v) {
    // Texts are kept without JSON quotes and other values as their dump. For example, "abc" is
    // stored as abc and 42 as "42". This also lets numeric route ids compare with the text ids
    // read from the store.
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Deletes children before parents: cuotas, ajustes and synced pagos, then creditos, clientes and
// the route. The first three reach their rows through creditos and clientes, so deleting those
// first would leave the children behind.
void purgarRuta(SQLite::Database& db, const std::string& rutaId) {
    const char* creditosDeLaRuta =
        "(SELECT c.id FROM creditos c JOIN clientes cl ON cl.id = c.cliente_id WHERE cl.ruta_id = ?)";
    ejecutar(db, (std::string("DELETE FROM cuotas WHERE credito_id IN ") + creditosDeLaRuta).c_str(), rutaId);
    ejecutar(db, (std::string("DELETE FROM ajustes WHERE credito_id IN ") + creditosDeLaRuta).c_str(),
             rutaId);
    // Unsent payments survive: they still have to reach the server.
    ejecutar(db,
             (std::string("DELETE FROM pagos WHERE sincronizado = 1 AND credito_id IN ") + creditosDeLaRuta)
                 .c_str(),
             rutaId);
    ejecutar(db, "DELETE FROM creditos WHERE cliente_id IN (SELECT id FROM clientes WHERE ruta_id = ?)",
             rutaId);
    ejecutar(db, "DELETE FROM clientes WHERE ruta_id = ?", rutaId);
    ejecutar(db, "DELETE FROM rutas WHERE id = ?", rutaId);
}

// Local wall time with milliseconds and no zone designator. refreshCounts reads it back with
// Qt::ISODateWithMs.
QString ahoraLocal() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Store steps built outside the coroutines, so that no closure is created inside an awaited
// expression.
QFuture<void> marcarRechazo(LocalDb& db, std::string id, std::string mensaje) {
    // Sets the entry to 'error' with the server's message and counts the attempt. _push reads only
    // 'pendiente' rows, so later runs skip this entry.
    return db.run([id = std::move(id), mensaje = std::move(mensaje)](SQLite::Database& d) {
        SQLite::Statement st(d,
                             "UPDATE outbox SET estado = 'error', ultimo_error = ?, intentos = intentos + 1 "
                             "WHERE id = ?");
        st.bind(1, mensaje);
        st.bind(2, id);
        st.exec();
    });
}

QFuture<void> marcarAceptado(LocalDb& db, std::string id, std::string tipo) {
    // Removes the entry and, in the same transaction, marks as synced the local pago or gasto
    // whose id equals the outbox id. For any other tipo, only the entry is removed.
    return db.transaction([id = std::move(id), tipo = std::move(tipo)](SQLite::Database& d) {
        ejecutar(d, "DELETE FROM outbox WHERE id = ?", id);
        if (tipo == "pago")
            ejecutar(d, "UPDATE pagos SET sincronizado = 1 WHERE id = ?", id);
        else if (tipo == "gasto")
            ejecutar(d, "UPDATE gastos SET sincronizado = 1 WHERE id = ?", id);
    });
}

// Rows and values of a pull that were left out because their shape does not fit, counted per list
// and reported in one line per pull.
struct Omitidas {
    // Ordered by list name, so the warning lists its counts in a stable order.
    std::map<std::string, int> porLista;

    void anotar(const char* lista) { ++porLista[lista]; }
    // Logs nothing when nothing was skipped, so a clean pull leaves no warning.
    void avisar() const {
        if (porLista.empty())
            return;
        QStringList partes;
        for (const auto& [lista, cuantas] : porLista)
            partes << QStringLiteral("%1: %2").arg(QString::fromStdString(lista)).arg(cuantas);
        qCWarning(lcSync).noquote() << QStringLiteral(
                                           "Sincronización: se omitieron valores mal formados (%1).")
                                           .arg(partes.join(QStringLiteral(", ")));
    }
};

bool esTexto(const Json& fila, const char* clave) {
    const auto it = fila.find(clave);
    return it != fila.end() && it->is_string();
}

// A date as the store keeps it (fechaIso): required, or (when `opcional`) also missing or null.
bool esFecha(const Json& fila, const char* clave, bool opcional = false) {
    const auto it = fila.find(clave);
    if (it == fila.end() || it->is_null())
        return opcional;
    // A present date must be a string that fechaIso accepts. For example, the number 20240101
    // fails.
    return it->is_string() && fechaIso(it->get_ref<const std::string&>()).has_value();
}

bool textoOpcional(const Json& fila, const char* clave) {
    const auto it = fila.find(clave);
    return it == fila.end() || it->is_null() || it->is_string();
}

// The collection weekdays as the server sends them: a list of weekdays (diasDeCobro), or nothing.
bool diasValidos(const Json& fila) {
    const auto it = fila.find("dias_cobro");
    // An absent or null value passes. A present value must be one that diasDeCobro can read.
    return it == fila.end() || it->is_null() || diasDeCobro(*it).has_value();
}

// The cursor is sent back in the next request: a number or a short text.
bool cursorValido(const Json& hasta) {
    // Any number passes, and a text passes up to 256 bytes. The cursor is percent-encoded into the
    // next request's query.
    constexpr std::size_t kMaxCursor = 256;
    return hasta.is_number() ||
           (hasta.is_string() && hasta.get_ref<const std::string&>().size() <= kMaxCursor);
}

// The capital state is read by every lending check: it must carry a whole "disponible".
bool capitalValido(const Json& capital) {
    if (!capital.is_object())
        return false;
    const auto disponible = capital.find("disponible");
    // `disponible` must be a value that montoExacto accepts. For example, 1500.5 or "1500" refuses
    // the capital, and the previously stored copy stays.
    return disponible != capital.end() && montoExacto(*disponible).has_value();
}

// The rows of one list that fit `encaja`; the others are counted in `omitidas`.
template <typename Encaja>
std::vector<const Json*> filasQueEncajan(const Json& reply, const char* clave, Omitidas& omitidas,
                                         Encaja encaja) {
    // Elements that are not objects are also counted as omitted under the list's name.
    std::vector<const Json*> out;
    for (const Json& fila : lista(reply, clave)) {
        if (fila.is_object() && encaja(fila))
            out.push_back(&fila);
        else
            omitidas.anotar(clave);
    }
    return out;
}

// Writes one pulled row inside a savepoint. A row the store refuses by its constraints (a
// required column missing, say) or whose integer column holds no whole number is left out with
// everything it changed, counted in `omitidas`, and the rest of the pull applies; a server that
// keeps sending such a row cannot block every later pull. Any other store failure fails the pull.
template <typename Escribir>
void escribirFila(SQLite::Database& d, const char* lista, Omitidas& omitidas,
                  std::initializer_list<SQLite::Statement*> sentencias, Escribir escribir) {
    // The savepoint nests inside the pull's transaction. RELEASE keeps the row's writes, or it
    // closes the savepoint that was just rolled back to.
    d.exec("SAVEPOINT fila");
    const auto omitir = [&] {
        // The statements are reset before rolling back, so that none is left mid-execution and
        // each can be bound again for the next row.
        for (SQLite::Statement* st : sentencias)
            st->tryReset();
        d.exec("ROLLBACK TO fila");
        omitidas.anotar(lista);
    };
    try {
        escribir();
    } catch (const SQLite::Exception& e) {
        // Masking keeps the primary code. For example, SQLITE_CONSTRAINT_NOTNULL is 1299, and 1299
        // & 0xff = 19 = SQLITE_CONSTRAINT, so the row is skipped. Any other failure resets the
        // statements and propagates, which fails the pull.
        if ((e.getErrorCode() & 0xff) != SQLITE_CONSTRAINT) {
            for (SQLite::Statement* st : sentencias)
                st->tryReset();
            throw;
        }
        omitir();
    } catch (const RegistroInvalido& e) {
        qCWarning(lcSync).noquote() << QStringLiteral("Sincronización: fila de \"%1\" omitida: %2")
                                           .arg(QString::fromUtf8(lista), QString::fromStdString(e.detalle));
        omitir();
    }
    d.exec("RELEASE fila");
}

// Writes rutas, clientes, creditos, cuotas, pagos, ajustes and gastos in that order. It then
// applies the deletions and, for a collector, purges the routes no longer assigned. The returned
// counts are reported by the caller after the cursor and capital are handled.
Omitidas aplicar(SQLite::Database& d, const Json& reply, bool cobrador) {
    using C = Columna;
    Omitidas omitidas;
    const auto conId = [](const Json& f) { return esTexto(f, "id"); };
    {
        SQLite::Statement st(d, "INSERT OR REPLACE INTO rutas (id, nombre, cobrador_id, activo, version) "
                                "VALUES (?, ?, ?, ?, ?)");
        for (const Json* p : filasQueEncajan(reply, "rutas", omitidas, conId)) {
            const Json& f = *p;
            escribirFila(d, "rutas", omitidas, {&st}, [&] {
                enlazar(st, 1, f, "id");
                enlazar(st, 2, f, "nombre");
                enlazar(st, 3, f, "cobrador_id");
                enlazarActivo(st, 4, f);
                // A version that is not a whole number drops the whole route row.
                enlazar(st, 5, f, "version", C::entero);
                st.exec();
                st.reset();
            });
        }
    }
    {
        SQLite::Statement st(
            d, "INSERT OR REPLACE INTO clientes (id, ruta_id, nombre, documento, telefono, direccion, "
               "barrio, lat, lng, notas, activo, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const Json* p : filasQueEncajan(reply, "clientes", omitidas, conId)) {
            const Json& f = *p;
            escribirFila(d, "clientes", omitidas, {&st}, [&] {
                // The ten keys bind positionally to parameters 1 to 10. The loop bound must match
                // the array's length, and activo and version follow at 11 and 12.
                const char* claves[] = {"id",        "ruta_id", "nombre", "documento", "telefono",
                                        "direccion", "barrio",  "lat",    "lng",       "notas"};
                for (int i = 0; i < 10; ++i)
                    enlazar(st, i + 1, f, claves[i]);
                enlazarActivo(st, 11, f);
                enlazar(st, 12, f, "version", C::entero);
                st.exec();
                st.reset();
            });
        }
    }
    {
        // Each pulled credit first loses its stored cuotas and ajustes. The same reply's "cuotas"
        // and "ajustes" lists, written after the credits, then rebuild them, so a credit sent
        // without them ends with none.
        SQLite::Statement borrarCuotas(d, "DELETE FROM cuotas WHERE credito_id = ?");
        SQLite::Statement borrarAjustes(d, "DELETE FROM ajustes WHERE credito_id = ?");
        SQLite::Statement st(d, "INSERT OR REPLACE INTO creditos (id, cliente_id, capital, metodo, tasa_bps, "
                                "num_cuotas, frecuencia, fecha_inicio, total, interes_total, estado, "
                                "credito_anterior_id, version, unidad_redondeo, congelado_desde, dias_cobro, "
                                "salta_festivos) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Both dates may be absent or null, but a present one must be an ISO date. "metodo" must
        // be text or null.
        const auto credito = [](const Json& f) {
            return esTexto(f, "id") && esFecha(f, "fecha_inicio", true) &&
                   esFecha(f, "congelado_desde", true) && textoOpcional(f, "metodo") && diasValidos(f);
        };
        for (const Json* p : filasQueEncajan(reply, "creditos", omitidas, credito)) {
            const Json& f = *p;
            escribirFila(d, "creditos", omitidas, {&borrarCuotas, &borrarAjustes, &st}, [&] {
                const std::string& id = f["id"].get_ref<const std::string&>();
                borrarCuotas.bind(1, id);
                borrarCuotas.exec();
                borrarCuotas.reset();
                borrarAjustes.bind(1, id);
                borrarAjustes.exec();
                borrarAjustes.reset();
                enlazar(st, 1, f, "id");
                enlazar(st, 2, f, "cliente_id");
                enlazar(st, 3, f, "capital", C::entero);
                enlazar(st, 4, f, "metodo");
                enlazar(st, 5, f, "tasa_bps", C::entero);
                enlazar(st, 6, f, "num_cuotas", C::entero);
                enlazar(st, 7, f, "frecuencia");
                enlazar(st, 8, f, "fecha_inicio");
                enlazar(st, 9, f, "total", C::entero);
                enlazar(st, 10, f, "interes_total", C::entero);
                enlazar(st, 11, f, "estado");
                enlazar(st, 12, f, "credito_anterior_id");
                enlazar(st, 13, f, "version", C::entero);
                // A missing or null rounding unit is stored as 1. Any present value must be a
                // whole number.
                if (const auto u = f.find("unidad_redondeo"); u == f.end() || u->is_null())
                    st.bind(14, 1);
                else
                    enlazar(st, 14, f, "unidad_redondeo", C::entero);
                enlazar(st, 15, f, "congelado_desde");
                // The weekdays are stored as one comma-joined text. For example, days read as 1, 3
                // and 5 become "1,3,5". diasValidos has already accepted this value in the filter.
                if (const auto dias = f.find("dias_cobro"); dias != f.end() && !dias->is_null()) {
                    const std::vector<int> leidos = diasDeCobro(*dias).value_or(std::vector<int>());
                    std::string unidos;
                    for (const int dia : leidos) {
                        if (!unidos.empty())
                            unidos += ",";
                        unidos += std::to_string(dia);
                    }
                    st.bind(16, unidos);
                } else {
                    st.bind(16);
                }
                // A missing or null value stays NULL, and any non-boolean value binds 0.
                if (const auto s = f.find("salta_festivos"); s == f.end() || s->is_null())
                    st.bind(17);
                else
                    st.bind(17, s->is_boolean() && s->get<bool>() ? 1 : 0);
                st.exec();
                st.reset();
            });
        }
    }
    {
        SQLite::Statement st(
            d, "INSERT OR REPLACE INTO cuotas (credito_id, numero, fecha, capital, interes, valor) "
               "VALUES (?, ?, ?, ?, ?, ?)");
        const auto cuota = [](const Json& f) { return esTexto(f, "credito_id") && esFecha(f, "fecha"); };
        for (const Json* p : filasQueEncajan(reply, "cuotas", omitidas, cuota)) {
            const Json& f = *p;
            escribirFila(d, "cuotas", omitidas, {&st}, [&] {
                enlazar(st, 1, f, "credito_id");
                enlazar(st, 2, f, "numero", C::entero);
                enlazar(st, 3, f, "fecha");
                enlazar(st, 4, f, "capital", C::entero);
                enlazar(st, 5, f, "interes", C::entero);
                enlazar(st, 6, f, "valor", C::entero);
                st.exec();
                st.reset();
            });
        }
    }
    {
        // Pulled payments are written with sincronizado = 1, since they are the server's copies.
        // purgarRuta and the deletions below remove only such rows.
        SQLite::Statement st(
            d, "INSERT OR REPLACE INTO pagos (id, credito_id, cobrador_id, monto, medio, pagado_en, "
               "fecha, anulado, sincronizado, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?)");
        const auto pago = [](const Json& f) {
            return esTexto(f, "id") && esFecha(f, "fecha") && textoOpcional(f, "pagado_en");
        };
        for (const Json* p : filasQueEncajan(reply, "pagos", omitidas, pago)) {
            const Json& f = *p;
            escribirFila(d, "pagos", omitidas, {&st}, [&] {
                enlazar(st, 1, f, "id");
                enlazar(st, 2, f, "credito_id");
                enlazar(st, 3, f, "cobrador_id");
                enlazar(st, 4, f, "monto", C::entero);
                enlazar(st, 5, f, "medio");
                enlazar(st, 6, f, "pagado_en");
                enlazar(st, 7, f, "fecha");
                const auto anulado = f.find("anulado_en");
                // Any non-null "anulado_en", such as a timestamp text, marks the payment as
                // annulled (1). The value itself is not kept.
                st.bind(8, anulado != f.end() && !anulado->is_null() ? 1 : 0);
                enlazar(st, 9, f, "version", C::entero);
                st.exec();
                st.reset();
            });
        }
    }
    {
        SQLite::Statement st(
            d, "INSERT OR REPLACE INTO ajustes (id, credito_id, fecha, delta, orden, tipo, version) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)");
        const auto ajuste = [](const Json& f) {
            return esTexto(f, "id") && esFecha(f, "fecha") && textoOpcional(f, "tipo");
        };
        for (const Json* p : filasQueEncajan(reply, "ajustes", omitidas, ajuste)) {
            const Json& f = *p;
            escribirFila(d, "ajustes", omitidas, {&st}, [&] {
                enlazar(st, 1, f, "id");
                enlazar(st, 2, f, "credito_id");
                enlazar(st, 3, f, "fecha");
                enlazar(st, 4, f, "delta", C::entero);
                enlazar(st, 5, f, "orden", C::entero);
                // A missing or null tipo is stored as "total".
                if (const auto t = f.find("tipo"); t == f.end() || t->is_null())
                    st.bind(6, std::string("total"));
                else
                    enlazar(st, 6, f, "tipo");
                enlazar(st, 7, f, "version", C::entero);
                st.exec();
                st.reset();
            });
        }
    }
    {
        SQLite::Statement st(d,
                             "INSERT OR REPLACE INTO gastos (id, cobrador_id, fecha, categoria, monto, nota, "
                             "sincronizado, version) VALUES (?, ?, ?, ?, ?, ?, 1, ?)");
        const auto gasto = [](const Json& f) { return esTexto(f, "id") && esFecha(f, "fecha"); };
        for (const Json* p : filasQueEncajan(reply, "gastos", omitidas, gasto)) {
            const Json& f = *p;
            escribirFila(d, "gastos", omitidas, {&st}, [&] {
                enlazar(st, 1, f, "id");
                enlazar(st, 2, f, "cobrador_id");
                enlazar(st, 3, f, "fecha");
                enlazar(st, 4, f, "categoria");
                enlazar(st, 5, f, "monto", C::entero);
                enlazar(st, 6, f, "nota");
                enlazar(st, 7, f, "version", C::entero);
                st.exec();
                st.reset();
            });
        }
    }
    // Tombstones from the server. Payment and expense deletions touch only synced rows, so unsent
    // local ones stay until they are pushed.
    for (const Json& e : lista(reply, "eliminados")) {
        // Kinds this program does not keep are ignored before their id is read.
        const auto clase = e.is_object() ? e.find("entidad") : e.end();
        if (!e.is_object() || clase == e.end() || !clase->is_string())
            continue;
        const std::string entidad = clase->get<std::string>();
        if (entidad != "ruta" && entidad != "pago" && entidad != "gasto" && entidad != "cliente")
            continue;
        if (!esTexto(e, "id")) {
            omitidas.anotar("eliminados");
            continue;
        }
        const std::string& id = e["id"].get_ref<const std::string&>();
        // Only the route row itself is deleted; its clients stay.
        if (entidad == "ruta") {
            ejecutar(d, "DELETE FROM rutas WHERE id = ?", id);
        } else if (entidad == "pago") {
            ejecutar(d, "DELETE FROM pagos WHERE id = ? AND sincronizado = 1", id);
        } else if (entidad == "gasto") {
            ejecutar(d, "DELETE FROM gastos WHERE id = ? AND sincronizado = 1", id);
        } else if (entidad == "cliente") {
            // The children go first because each subquery finds the credits through cliente_id.
            // This deletes every payment of those credits, whether synced or not.
            const char* creditos = "(SELECT id FROM creditos WHERE cliente_id = ?)";
            ejecutar(d, (std::string("DELETE FROM pagos WHERE credito_id IN ") + creditos).c_str(), id);
            ejecutar(d, (std::string("DELETE FROM ajustes WHERE credito_id IN ") + creditos).c_str(), id);
            ejecutar(d, (std::string("DELETE FROM cuotas WHERE credito_id IN ") + creditos).c_str(), id);
            ejecutar(d, "DELETE FROM creditos WHERE cliente_id = ?", id);
            ejecutar(d, "DELETE FROM clientes WHERE id = ?", id);
        }
    }
    if (cobrador) {
        std::set<std::string> actuales;
        // If "rutasActuales" is missing or not a list, the set stays empty and every local route
        // is purged.
        if (const auto it = reply.find("rutasActuales"); it != reply.end() && it->is_array()) {
            for (const Json& r : *it)
                actuales.insert(textoDe(r));
        }
        std::vector<std::string> locales;
        // The ids are collected first, so that the SELECT is not stepping while purgarRuta deletes
        // from rutas.
        SQLite::Statement st(d, "SELECT id FROM rutas");
        while (st.executeStep())
            locales.push_back(st.getColumn(0).getString());
        for (const std::string& ruta : locales) {
            if (!actuales.contains(ruta))
                purgarRuta(d, ruta);
        }
    }
    return omitidas;
}

} // namespace

SyncService::SyncService(LocalDb& db, ApiClient& api, QObject* parent) : QObject(parent), db(db), api(api) {}

SyncService::~SyncService() = default;

// A second call while a run is in flight gets the same future, so timer ticks and user requests
// share one run. The coroutine lambda captures nothing: `self` and the promise are parameters,
// which are copied into the coroutine frame and so outlive this call. An exception escaping _run,
// such as one from refreshCounts, is stored in the promise. _inFlight is cleared before finish(),
// so a caller reacting to the finished future can start a new run.
QFuture<void> SyncService::sync() {
    if (_inFlight)
        return *_inFlight;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    _inFlight = promise->future();
    const QFuture<void> future = *_inFlight;
    [](SyncService* self, std::shared_ptr<QPromise<void>> p) -> QCoro::Task<> {
        try {
            co_await self->_run();
        } catch (...) {
            p->setException(std::current_exception());
        }
        self->_inFlight.reset();
        p->finish();
    }(this, promise);
    return future;
}

// Any previous timer is stopped first, so only one exists at a time. Each tick calls sync(), which
// joins a run already in flight.
void SyncService::startPeriodic(std::chrono::milliseconds period) {
    stopPeriodic();
    _timer = new QTimer(this);
    _timer->setInterval(period);
    connect(_timer, &QTimer::timeout, this, [this] { sync(); });
    _timer->start();
}

void SyncService::stopPeriodic() {
    if (!_timer)
        return;
    _timer->stop();
    // deleteLater rather than delete, so the timer is not destroyed while one of its own signals
    // is being delivered.
    _timer->deleteLater();
    _timer = nullptr;
}

QCoro::Task<> SyncService::refreshCounts() {
    struct Conteo {
        int pendientes = 0;
        int errores = 0;
        std::optional<std::string> ultima;
    };
    // Each comparison inside SUM yields 0 or 1, so the sums count the rows. COALESCE turns the
    // NULL that SUM gives on an empty outbox into 0.
    const Conteo c = co_await db.run([](SQLite::Database& d) {
        Conteo r;
        SQLite::Statement st(
            d, "SELECT COALESCE(SUM(estado = 'pendiente'), 0), COALESCE(SUM(estado = 'error'), 0) "
               "FROM outbox");
        if (st.executeStep()) {
            r.pendientes = st.getColumn(0).getInt();
            r.errores = st.getColumn(1).getInt();
        }
        r.ultima = LocalDb::getMetaIn(d, "ultima_sync");
        return r;
    });
    _pendingCount = c.pendientes;
    _errorCount = c.errores;
    _lastSync.reset();
    if (c.ultima) {
        // A missing or unparsable ultima_sync leaves _lastSync empty.
        const QDateTime t = QDateTime::fromString(QString::fromStdString(*c.ultima), Qt::ISODateWithMs);
        if (t.isValid())
            _lastSync = t;
    }
    emit changed();
}

// The push runs before the pull, and ultima_sync is written only when both succeed. Catch clauses
// go from specific to general, so each exception type gets its own state and message.
QCoro::Task<> SyncService::_run() {
    _state = SyncState::running;
    emit changed();
    try {
        co_await _push();
        co_await _pull();
        std::string ahora = ahoraLocal().toStdString();
        co_await db.setMeta("ultima_sync", std::move(ahora));
        _state = SyncState::idle;
        _lastError.reset();
    } catch (const OfflineException&) {
        _state = SyncState::offline;
    } catch (const SessionExpiredException&) {
        _state = SyncState::sessionExpired;
        _lastError = QString::fromUtf8(kSesionVencida);
    } catch (const ApiException& e) {
        _state = SyncState::error;
        _lastError = QString::fromStdString(e.message);
    } catch (const std::invalid_argument& e) {
        _state = SyncState::error;
        _lastError = QString::fromUtf8(e.what());
    } catch (const LocalStoreException& e) {
        _state = SyncState::error;
        _lastError = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        // A library's or the store's own words mean nothing to the user; they go to the log.
        qCWarning(lcSync).noquote()
            << QStringLiteral("Sincronización fallida: %1").arg(QString::fromUtf8(e.what()));
        _state = SyncState::error;
        _lastError = QStringLiteral("Ocurrió un error inesperado.");
    } catch (...) {
        _state = SyncState::error;
        _lastError = QStringLiteral("Ocurrió un error inesperado.");
    }
    // Runs after every outcome, so the pending and error counts shown always match the store after
    // a run.
    co_await refreshCounts();
}

QCoro::Task<> SyncService::_push() {
    // Reads only 'pendiente' entries. They are reordered by ordenDeEnvio on the worker, so the
    // loop below sends them in that order.
    const std::vector<FilaOutbox> filas = co_await db.run([](SQLite::Database& d) {
        std::vector<FilaOutbox> leidas;
        SQLite::Statement st(d, "SELECT id, tipo, ruta, payload, intentos, creado_en, rowid FROM outbox "
                                "WHERE estado = 'pendiente'");
        while (st.executeStep()) {
            leidas.push_back({st.getColumn(0).getString(), st.getColumn(1).getString(),
                              st.getColumn(2).getString(), st.getColumn(3).getString(),
                              st.getColumn(4).getInt(), st.getColumn(5).getString(),
                              st.getColumn(6).getInt64()});
        }
        std::vector<FilaEnCola> claves;
        claves.reserve(leidas.size());
        for (const FilaOutbox& f : leidas)
            claves.push_back({f.id, f.tipo, f.payload, f.creadoEn, f.rowid});
        std::vector<FilaOutbox> r;
        r.reserve(leidas.size());
        for (const std::size_t i : ordenDeEnvio(claves))
            r.push_back(std::move(leidas[i]));
        return r;
    });
    // The removal of an accepted entry runs on the store's worker while the next entry travels. It is
    // awaited before the next reply is acted on, so at most one accepted entry is ever waiting for
    // its removal, and a failed removal ends the run with the entry still queued.
    std::optional<QFuture<void>> retiro;
    std::exception_ptr fallo;
    for (const FilaOutbox& fila : filas) {
        // An entry whose tipo and route rutaDeOutbox refuses is marked with kRutaAjena and never
        // posted.
        if (!rutaDeOutbox(fila.tipo, fila.ruta)) {
            QFuture<void> marcado = marcarRechazo(db, fila.id, kRutaAjena);
            co_await marcado;
            continue;
        }
        // Parsing without exceptions gives a discarded value on bad text. A body that is not an
        // object stops the push with an error, leaving this entry and the later ones queued.
        Json payload = Json::parse(fila.payload, nullptr, false);
        if (!payload.is_object()) {
            fallo = std::make_exception_ptr(
                std::runtime_error("La operación " + fila.id + " no tiene un cuerpo válido."));
            break;
        }
        std::optional<std::string> rechazo;
        try {
            const QString ruta = QString::fromStdString(fila.ruta);
            co_await api.postIgnoringReply(ruta, std::move(payload));
        } catch (const ApiException& e) {
            const int s = e.statusCode;
            // 4xx replies other than 401, 408 and 429 are the server refusing this entry, which is
            // marked as an error while the push continues. For example, 422 is a refusal, while
            // 429, 503 or a status below 400 ends the run with the entry still pending.
            if (s < 400 || s > 499 || s == 401 || s == 408 || s == 429)
                fallo = std::current_exception();
            else
                rechazo = e.message;
        } catch (...) {
            fallo = std::current_exception();
        }
        // The previous entry's removal must finish before this reply is acted on. If it failed,
        // the awaited future throws and the run ends before more entries are marked.
        if (retiro) {
            QFuture<void> previo = *retiro;
            retiro.reset();
            co_await previo;
        }
        if (fallo)
            break;
        if (rechazo) {
            QFuture<void> marcado = marcarRechazo(db, fila.id, *rechazo);
            co_await marcado;
            continue;
        }
        // Started but not awaited here, so the next entry's request overlaps with this removal.
        retiro = marcarAceptado(db, fila.id, fila.tipo);
    }
    if (retiro) {
        QFuture<void> ultimo = *retiro;
        co_await ultimo;
    }
    // The failure is rethrown only after the last removal finished, so accepted entries are not
    // sent again on the next run.
    if (fallo)
        std::rethrow_exception(fallo);
}

// The pull's one transaction: the rows, the cursor and the business settings. The reply is moved
// in, so the whole pull is held once.
QFuture<void> SyncService::aplicarPull(LocalDb& db, Json reply, bool cobrador) {
    // The cursor is written in the same transaction as the rows, so a failed apply keeps the old
    // cursor and the next pull asks for the same changes again.
    return db.transaction([reply = std::move(reply), cobrador](SQLite::Database& d) {
        Omitidas omitidas = aplicar(d, reply, cobrador);
        // Without a usable "hasta" the old cursor stays, so nothing is skipped at the next pull.
        if (const auto hasta = reply.find("hasta"); hasta != reply.end() && !hasta->is_null()) {
            if (cursorValido(*hasta))
                LocalDb::setMetaIn(d, "cursor", textoDe(*hasta));
            else
                omitidas.anotar("hasta");
        }
        // Stored as "1" or "0". A missing or non-boolean trabajaSolo stores "0".
        if (const auto negocio = reply.find("negocio"); negocio != reply.end() && negocio->is_object()) {
            const auto solo = negocio->find("trabajaSolo");
            const bool valor = solo != negocio->end() && solo->is_boolean() && solo->get<bool>();
            LocalDb::setMetaIn(d, "trabaja_solo", valor ? "1" : "0");
        }
        // The capital state is stored whole as its JSON dump, only when capitalValido accepts it.
        if (const auto capital = reply.find("capital"); capital != reply.end() && !capital->is_null()) {
            if (capitalValido(*capital))
                LocalDb::setMetaIn(d, "capital", capital->dump());
            else
                omitidas.anotar("capital");
        }
        // The warning is logged inside the worker's closure, once all lists, the cursor and the
        // capital have been checked.
        omitidas.avisar();
    });
}

QCoro::Task<> SyncService::_pull() {
    std::string claveCursor = "cursor";
    const std::optional<std::string> guardado = co_await db.getMeta(std::move(claveCursor));
    // With no stored cursor, the first pull asks from "0".
    const std::string cursor = guardado.value_or("0");
    // The cursor is the server's text; encoded so that it can only ever be this one parameter.
    const QString ruta = QStringLiteral("/sync?desde=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(cursor)));
    Json reply = co_await api.get(ruta);
    const std::optional<SessionUser> usuario = co_await api.currentUser();
    // Only a signed-in collector gets the route purge and the cash-box fetch. With no current
    // user, neither runs.
    const bool cobrador = usuario && usuario->esCobrador();

    // Read before the reply is moved into aplicarPull. The callback fires only after the
    // transaction has been applied.
    std::optional<bool> trabajaSolo;
    if (const auto negocio = reply.find("negocio"); negocio != reply.end() && negocio->is_object()) {
        const auto solo = negocio->find("trabajaSolo");
        trabajaSolo = solo != negocio->end() && solo->is_boolean() && solo->get<bool>();
    }

    QFuture<void> aplicado = aplicarPull(db, std::move(reply), cobrador);
    co_await aplicado;

    if (trabajaSolo && onTrabajaSolo)
        onTrabajaSolo(*trabajaSolo);

    // The cash box is fetched after the pull has been committed and is stored as raw JSON under
    // "caja". If this request fails, _run reports an error, but the pulled rows and cursor are
    // already saved.
    if (cobrador) {
        const QString rutaCaja = QStringLiteral("/caja");
        const Json caja = co_await api.get(rutaCaja);
        std::string clave = "caja";
        co_await db.setMeta(std::move(clave), caja.dump());
    }
}

} // namespace tamarel
