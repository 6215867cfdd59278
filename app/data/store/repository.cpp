/*
 * Reads and writes the local store for the collector's screens. Each public method queues a
 * closure to LocalDb's worker through run() or transaction() and awaits it with LocalDb::take, so
 * every statement runs on the worker thread. Each write inserts its local row and its outbox row,
 * carrying a JSON payload, in one transaction, so either both are stored or neither is. A credit's
 * status is computed by loading its terms, installments, payments and adjustments and handing them
 * to statusOf; the active list streams the three child tables alongside the credits in id order.
 * The cash and capital estimates start from figures cached in meta and add the effect of every
 * pending outbox row.
 */
#include "data/store/repository.h"

#include "data/store/fechas_servidor.h"
#include "data/store/outbox_orden.h"
#include "domain/ajustes.h"
#include "domain/checked_math.h"
#include "domain/congelado.h"
#include "domain/quieto.h"
#include "domain/vencido.h"
#include "errors.h"

#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <qcorofuture.h>

#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
#include <limits>

namespace tamarel {

namespace {

// Spanish messages thrown as ArgumentError by the checks below. kSinSync is thrown when no capital
// is cached in meta at all, and kSinBase when the cached capital says it is not configured.
constexpr const char* kFutura = "La fecha no puede ser futura.";
constexpr const char* kMontoCero = "El monto debe ser mayor que cero.";
constexpr const char* kSinSync =
    "Sincronice antes de prestar: el celular todavía no sabe si el dueño registró la base de capital.";
constexpr const char* kSinBase =
    "Para prestar, el dueño debe registrar primero la base de capital. Si ya la registró, sincronice.";
constexpr const char* kMontoGrande = "El monto es demasiado grande.";
// The most rows the client search returns; it is bound as the query's LIMIT.
constexpr int kMaxClientes = 300;
// Far above any real loan, payment or expense, and low enough that millions of them still add up
// within 64 bits.
constexpr std::int64_t kMontoMaximo = 1'000'000'000'000;
// A search longer than any name or document is cut: SQLite refuses very long LIKE patterns.
constexpr qsizetype kMaxBusqueda = 100;

// A NULL column becomes nullopt rather than an empty string, so a missing value stays
// distinguishable from "".
std::optional<std::string> optText(const SQLite::Column& c) {
    if (c.isNull()) {
        return std::nullopt;
    }
    return c.getString();
}

// The same for reals: lat and lng of a client that has none stay nullopt instead of becoming 0.0.
std::optional<double> optReal(const SQLite::Column& c) {
    if (c.isNull()) {
        return std::nullopt;
    }
    return c.getDouble();
}

// nullopt binds SQL NULL (bind with only an index), so an absent optional field is stored as NULL,
// never as "".
void bindOpt(SQLite::Statement& q, int index, const std::optional<std::string>& value) {
    if (value) {
        q.bind(index, *value);
    } else {
        q.bind(index);
    }
}

// Absent optional fields are written as explicit JSON nulls, not left out. crearCliente therefore
// always sends every key, while registrarGasto omits its note instead.
Json jsonOrNull(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Throws overflow_error where the sum would wrap. For example, INT64_MAX + 1 throws instead of
// giving a negative total.
std::int64_t addChecked(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        throw std::overflow_error("La suma de montos no cabe en 64 bits.");
    }
    return out;
}

// Texts pass through QString at the boundary, so invalid UTF-8 becomes U+FFFD instead of failing
// when the payload is written as JSON.
std::string validUtf8(const std::string& text) {
    return QString::fromStdString(text).toStdString();
}

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Accepts 1 through kMontoMaximo inclusive. 0 and negatives get kMontoCero; 1'000'000'000'001 gets
// kMontoGrande.
void checkMonto(std::int64_t monto) {
    if (monto < 1) {
        throw ArgumentError(kMontoCero);
    }
    if (monto > kMontoMaximo) {
        throw ArgumentError(kMontoGrande);
    }
}

// A date as the calendar writes it ("2025-3-10" becomes "2025-03-10"). A date that does not exist
// ("2025-02-30") is refused with the calendar's message instead of being carried over.
std::string fechaCanonica(const std::string& fecha) {
    // The canonical form comes from a round trip through the day number. The text is then accepted
    // only when its numeric pieces equal the canonical ones: "2025-3-10" gives {2025,3,10} on both
    // sides, so it passes and "2025-03-10" is returned.
    const std::string iso = isoFromDayNumber(dayNumber(fecha));
    // Splits on '-' and parses each piece as a whole number. A piece that is not wholly digits
    // becomes -1, which no canonical piece can equal; for example "2025-03-1a" gives {2025,3,-1}.
    auto piezas = [](std::string_view texto) {
        std::vector<long> out;
        std::size_t inicio = 0;
        while (true) {
            const std::size_t fin = texto.find('-', inicio);
            // When no '-' is left, fin is npos and substr takes the rest of the text.
            const std::string_view pieza =
                texto.substr(inicio, fin == std::string_view::npos ? fin : fin - inicio);
            long valor = 0;
            const auto [ptr, ec] = std::from_chars(pieza.data(), pieza.data() + pieza.size(), valor);
            out.push_back(ec == std::errc() && ptr == pieza.data() + pieza.size() ? valor : -1);
            if (fin == std::string_view::npos) {
                return out;
            }
            inicio = fin + 1;
        }
    };
    // The vectors must also have the same length, so a text with an extra piece, such as
    // "2025-03-10-1", is refused even though its first three pieces match.
    if (piezas(fecha) != piezas(iso)) {
        throw ArgumentError("La fecha \"" + fecha + "\" no es válida.");
    }
    return iso;
}

// Blank or whitespace-only text becomes nullopt, so a field typed as "   " is stored as NULL and
// sent as null.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::string t = trimmed(*text);
    if (t.empty()) {
        return std::nullopt;
    }
    return t;
}

// Turns the instant's epoch milliseconds into a system_clock time point and lets todayBogota give
// the date text for it.
std::string bogotaDate(const QDateTime& instant) {
    using namespace std::chrono;
    return todayBogota(system_clock::time_point(milliseconds(instant.toMSecsSinceEpoch())));
}

// A random UUID without braces. Clients, expenses, credits and payments created on the phone all
// get their ids here.
std::string newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Parses the stored comma-separated weekdays and skips empty pieces: "" gives {}, "1,,3" gives
// {1,3} and "1,3," gives {1,3}. A piece that is not wholly a number, as in "1,x", throws
// invalid_argument quoting the stored text.
std::vector<int> parseWeekdays(const std::string& text) {
    std::vector<int> out;
    std::size_t start = 0;
    // `<=` lets the piece after the last comma be examined. After it, start passes size() and the
    // loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            int value = 0;
            const char* first = text.data() + start;
            const char* last = text.data() + end;
            auto [ptr, ec] = std::from_chars(first, last, value);
            if (ec != std::errc() || ptr != last) {
                throw std::invalid_argument("Días de cobro guardados no válidos: " + text);
            }
            out.push_back(value);
        }
        start = end + 1;
    }
    return out;
}

// The stored rows that a credit's status is computed from.
struct CreditRows {
    // Every term is optional because its column may hold NULL. statusFrom picks the defaults (flat
    // method, rounding unit 1, rate 0) instead of failing.
    std::optional<std::string> metodo;
    std::optional<std::int64_t> capital;
    std::optional<std::int64_t> tasaBps;
    std::optional<std::string> fechaInicio;
    std::optional<std::int64_t> unidadRedondeo;
    std::optional<std::string> congeladoDesde;
    std::optional<std::int64_t> numCuotas;
    std::optional<std::string> frecuencia;
    std::optional<std::string> diasCobro;
    std::optional<std::int64_t> saltaFestivos;
    std::vector<Installment> cuotas;
    std::vector<Payment> pagos;
    std::vector<Adjustment> ajustes;
};

// The ten credit columns the status needs, in this order, starting at `first`.
constexpr const char* kTermColumns =
    "metodo, capital, tasa_bps, fecha_inicio, unidad_redondeo, congelado_desde, "
    "num_cuotas, frecuencia, dias_cobro, salta_festivos";

// A statement read straight through SQLite's interface: the wrapper's column objects cost a shared
// pointer copy each, and the list reads tens of columns for every credit.
class Query {
public:
    // Prepares with the SQL's exact byte length. A failure throws SQLite::Exception built from the
    // connection, so the message is SQLite's own. The statement is owned and finalized in the
    // destructor; copying is deleted so it is finalized only once.
    Query(SQLite::Database& db, const std::string& sql) : _db(db.getHandle()) {
        const int rc = sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &_q, nullptr);
        if (rc != SQLITE_OK) {
            throw SQLite::Exception(_db, rc);
        }
    }
    ~Query() { sqlite3_finalize(_q); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void bind(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as
        // std::string("activo") may die before the statement steps.
        check(sqlite3_bind_text(_q, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(_q, index, value)); }
    // Moves to the next row; false after the last one.
    bool step() {
        const int rc = sqlite3_step(_q);
        if (rc == SQLITE_ROW) {
            return true;
        }
        // Any code other than ROW or DONE, such as busy or corrupt, throws. The caller cannot
        // mistake an error for the end of the rows.
        if (rc != SQLITE_DONE) {
            throw SQLite::Exception(_db, rc);
        }
        return false;
    }

    bool isNull(int c) const { return sqlite3_value_type(value(c)) == SQLITE_NULL; }
    // SQLite would clamp a real and read a text as its leading digits: a stored value that is not
    // an integer is refused, never taken for another figure.
    std::int64_t int64(int c) const { return int64Of(value(c), c); }
    // Unlike int64, this reads without a type check; SQLite coerces whatever is stored. It is used
    // for installment numbers and the voided flag.
    int int32(int c) const { return sqlite3_value_int(value(c)); }
    // The view points into SQLite's own buffer and is valid only until the next step or reset;
    // string() and optString copy it out.
    std::string_view text(int c) const { return textOf(value(c)); }
    std::string string(int c) const { return std::string(text(c)); }
    std::optional<std::string> optString(int c) const {
        sqlite3_value* v = value(c);
        return sqlite3_value_type(v) == SQLITE_NULL ? std::nullopt : std::optional<std::string>(textOf(v));
    }
    std::optional<std::int64_t> optInt64(int c) const {
        sqlite3_value* v = value(c);
        return sqlite3_value_type(v) == SQLITE_NULL ? std::nullopt
                                                    : std::optional<std::int64_t>(int64Of(v, c));
    }

private:
    // The column's value, read through the value interface: one call into the connection per
    // column instead of one per question. The value is only read here, on the connection's own
    // thread, before the next step.
    sqlite3_value* value(int c) const { return sqlite3_column_value(_q, c); }
    // Refuses any storage class but INTEGER and names the column in the message: a capital stored
    // as 1500.0 or as '1500' throws RecordTypeError.
    std::int64_t int64Of(sqlite3_value* v, int c) const {
        if (sqlite3_value_type(v) != SQLITE_INTEGER) {
            throw RecordTypeError(std::string("almacén: \"") + sqlite3_column_name(_q, c) +
                                  "\" no es un entero.");
        }
        return sqlite3_value_int64(v);
    }
    // A null pointer (a NULL value) becomes an empty view. The text is fetched before the byte
    // count, so the count is that of the UTF-8 text.
    static std::string_view textOf(sqlite3_value* v) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_value_bytes(v)))
                    : std::string_view();
    }

    void check(int rc) {
        if (rc != SQLITE_OK) {
            throw SQLite::Exception(_db, rc);
        }
    }

    // Borrowed from the Database; the Query must not outlive it. _q is owned and finalized by the
    // destructor.
    sqlite3* _db;
    sqlite3_stmt* _q = nullptr;
};
// Reads the ten kTermColumns from `first` on, in the constant's order; changing one means changing
// the other. loadCredit passes 0 and activosIn passes 11, after its own columns.
void readTerms(const Query& q, int first, CreditRows& rows) {
    rows.metodo = q.optString(first);
    rows.capital = q.optInt64(first + 1);
    rows.tasaBps = q.optInt64(first + 2);
    rows.fechaInicio = q.optString(first + 3);
    rows.unidadRedondeo = q.optInt64(first + 4);
    rows.congeladoDesde = q.optString(first + 5);
    rows.numCuotas = q.optInt64(first + 6);
    rows.frecuencia = q.optString(first + 7);
    rows.diasCobro = q.optString(first + 8);
    rows.saltaFestivos = q.optInt64(first + 9);
}

// A stored integer column; see Query::int64.
std::int64_t storedInt(const SQLite::Column& c) {
    // Same rule as Query::int64, through SQLiteCpp's column: a sum or amount that SQLite holds as
    // a real or text is refused, not converted.
    if (!c.isInteger()) {
        throw RecordTypeError(std::string("almacén: \"") + c.getName() + "\" no es un entero.");
    }
    return c.getInt64();
}

// Columns in the order numero, fecha, capital, interes, valor, starting at `first`, as loadCredit
// selects them.
Installment readInstallment(SQLite::Statement& q, int first) {
    Installment i;
    i.numero = q.getColumn(first).getInt();
    i.fecha = q.getColumn(first + 1).getString();
    i.capital = storedInt(q.getColumn(first + 2));
    i.interes = storedInt(q.getColumn(first + 3));
    i.valor = storedInt(q.getColumn(first + 4));
    return i;
}

Payment readPayment(SQLite::Statement& q, int first) {
    Payment p;
    p.id = q.getColumn(first).getString();
    p.monto = storedInt(q.getColumn(first + 1));
    p.fecha = q.getColumn(first + 2).getString();
    // Only a stored 1 marks a payment as voided; any other value counts as valid.
    p.anulado = q.getColumn(first + 3).getInt() == 1;
    return p;
}

Adjustment readAdjustment(SQLite::Statement& q, int first) {
    Adjustment a;
    a.fecha = q.getColumn(first).getString();
    a.delta = storedInt(q.getColumn(first + 1));
    a.orden = q.getColumn(first + 2).getInt();
    // A NULL type is read as "total", as activosIn does with its own adjustment rows.
    a.tipo = optText(q.getColumn(first + 3)).value_or("total");
    a.id = q.getColumn(first + 4).getString();
    return a;
}

// Takes the installments out of `rows`.
CreditStatus statusFrom(CreditRows& rows, const std::string& fecha) {
    // A "quieto" credit is computed from its terms alone and its stored installments are ignored.
    // Any other method uses the stored installments and gets maturity terms only when dias_cobro,
    // frecuencia and num_cuotas are all present; otherwise maturity stays nullopt.
    const bool quieto = rows.metodo == "quieto";
    const std::int64_t unidad = rows.unidadRedondeo.value_or(1);
    std::optional<QuietoTerms> quietoTerms;
    std::optional<std::vector<Installment>> installments;
    std::optional<MaturityTerms> maturity;
    if (quieto) {
        QuietoTerms t;
        t.capital = rows.capital.value_or(0);
        t.tasaBps = rows.tasaBps.value_or(0);
        t.fechaInicio = rows.fechaInicio.value_or("");
        t.unidadRedondeo = unidad;
        quietoTerms = t;
    } else {
        // This move leaves rows.cuotas without its buffer. activosIn clears and reserves it again
        // before reading the next credit.
        installments = std::move(rows.cuotas);
        if (rows.diasCobro && rows.frecuencia && rows.numCuotas) {
            MaturityTerms m;
            m.metodo = rows.metodo.value_or("flat");
            m.tasaBps = rows.tasaBps.value_or(0);
            m.cuotas = static_cast<int>(*rows.numCuotas);
            m.frecuencia = *rows.frecuencia;
            m.fechaInicio = rows.fechaInicio.value_or("");
            m.diasCobro = parseWeekdays(*rows.diasCobro);
            // Comparing the optional with 1 gives false when the column is NULL, so NULL means
            // holidays are not skipped.
            m.saltaFestivos = rows.saltaFestivos == 1;
            m.unidadRedondeo = unidad;
            maturity = m;
        }
    }
    return statusOf(rows.ajustes, fecha, rows.congeladoDesde, maturity, rows.pagos, quietoTerms,
                    installments);
}

// A credit id with no row leaves every term nullopt, and the status is then computed from those
// defaults and whatever child rows exist, without an error. Installments come ordered by number
// and payments by rowid (insertion order); adjustments are read without an ORDER BY.
CreditRows loadCredit(SQLite::Database& db, const std::string& id) {
    CreditRows rows;
    Query k(db, std::string("SELECT ") + kTermColumns + " FROM creditos WHERE id = ?");
    k.bind(1, id);
    if (k.step()) {
        readTerms(k, 0, rows);
    }
    SQLite::Statement q(db, "SELECT numero, fecha, capital, interes, valor FROM cuotas WHERE credito_id = ? "
                            "ORDER BY numero");
    q.bind(1, id);
    while (q.executeStep()) {
        rows.cuotas.push_back(readInstallment(q, 0));
    }
    SQLite::Statement p(db,
                        "SELECT id, monto, fecha, anulado FROM pagos WHERE credito_id = ? ORDER BY rowid");
    p.bind(1, id);
    while (p.executeStep()) {
        rows.pagos.push_back(readPayment(p, 0));
    }
    SQLite::Statement a(db, "SELECT fecha, delta, orden, tipo, id FROM ajustes WHERE credito_id = ?");
    a.bind(1, id);
    while (a.executeStep()) {
        rows.ajustes.push_back(readAdjustment(a, 0));
    }
    return rows;
}

// The what() text of a standard exception, or a generic Spanish message for anything else; the
// error itself is kept alongside it by the caller.
std::string errorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Ocurrió un error inesperado.";
    }
}

// The rows of one table for many credits, in the order of their credit id: each credit takes its
// rows as the cursor passes, so only one credit's rows are held at a time.
class ByCredit {
public:
    // The statement is prepared here but not stepped, so the caller can bind its parameters
    // through statement() before the first rowsOf.
    ByCredit(SQLite::Database& db, const std::string& sql) : _q(db, sql) {}

    Query& statement() { return _q; }

    // Calls `take(row)` for every row of `creditoId`, skipping rows of smaller ids (credits that
    // are not listed). Ids must come in ascending order.
    template <typename F> void rowsOf(std::string_view creditoId, F take) {
        // The first step waits for the first rowsOf call, after activosIn has bound the parameter.
        // Stepping earlier would run the query unbound.
        if (!_started) {
            _started = true;
            _hasRow = _q.step();
        }
        while (_hasRow) {
            const std::string_view id = _q.text(0);
            // string_view compares bytes as unsigned characters, as SQLite's default BINARY
            // ordering of the ORDER BY does, so "larger" here means "later in the cursor". The row
            // is left in place for the next credit.
            if (id > creditoId) {
                return;
            }
            if (id == creditoId) {
                // The closure gets a const view of the statement, so it can read the row but not
                // step the shared cursor.
                take(static_cast<const Query&>(_q));
            }
            _hasRow = _q.step();
        }
    }

private:
    Query _q;
    bool _started = false;
    bool _hasRow = false;
};

// Whether `fecha` is the day `hoy` (whose day number is `today`). A date written as the calendar
// writes it, with a day no month lacks, is that day only when it is the same text; any other form
// is read by the calendar.
bool esDia(std::string_view fecha, std::string_view hoy, std::int64_t today) {
    // Exact text is the common case. A text that has the calendar's shape, with month 01–12 and
    // day 01–28, is a real date, so if it differs from hoy it is another day and no parsing is
    // needed. For example, "2025-3-10" or "2025-03-31" falls through to tryDayNumber.
    if (fecha == hoy) {
        return true;
    }
    const auto digito = [&fecha](std::size_t k) { return fecha[k] >= '0' && fecha[k] <= '9'; };
    if (fecha.size() == 10 && fecha[4] == '-' && fecha[7] == '-' && digito(0) && digito(1) && digito(2) &&
        digito(3) && digito(6) && digito(9) &&
        ((fecha[5] == '0' && fecha[6] != '0') || (fecha[5] == '1' && fecha[6] <= '2')) &&
        ((fecha[8] == '0' && fecha[9] != '0') || fecha[8] == '1' || (fecha[8] == '2' && fecha[9] <= '8'))) {
        return false;
    }
    return money::tryDayNumber(fecha) == today;
}

// The list keeps of a credit's installments only those due on the day of the read: the day's figures
// (`dueToday`, the summary's expectation) read them, and the whole plan is read by `credito`.
void keepOnlyToday(CreditStatus& status, const std::string& hoy, std::int64_t today) {
    // Copies out the matching rows and replaces the vector. For example, of a 30-installment plan
    // only today's one stays in the list item.
    std::vector<InstallmentStatus> kept;
    for (InstallmentStatus& row : status.installments) {
        if (esDia(row.installment.fecha, hoy, today)) {
            kept.push_back(std::move(row));
        }
    }
    status.installments = std::move(kept);
}

// The active credits (all of them, or the one `soloId`), read and computed in one go on the worker.
CreditosActivos activosIn(SQLite::Database& db, bool soloSinCobrador, const std::string& hoy,
                          const std::optional<std::string>& soloId = std::nullopt) {
    // Credits in id order, so that their installments, payments and adjustments stream alongside.
    const std::string which =
        soloId ? "credito_id = ?" : "credito_id IN (SELECT id FROM creditos WHERE estado = ?)";
    // Parameters: 1 the state, 2 the flag for only routes without a collector, 3 the single id.
    // The LEFT JOIN keeps clients with no route; with the flag, a credit whose client has no
    // route, or a route without a collector, is listed.
    Query credits(
        db,
        std::string("SELECT k.id, k.cliente_id, k.capital, k.total, k.metodo, k.tasa_bps, k.fecha_inicio, "
                    "c.nombre, c.direccion, c.barrio, c.telefono, ") +
            kTermColumns +
            " FROM creditos k JOIN clientes c ON c.id = k.cliente_id LEFT JOIN rutas r ON r.id = c.ruta_id "
            "WHERE k.estado = ? AND (? = 0 OR r.cobrador_id IS NULL)" +
            (soloId ? " AND k.id = ?" : "") + " ORDER BY k.id");
    // These child queries do not apply the collector filter, so they also return rows of credits
    // the main query left out; rowsOf skips those.
    ByCredit cuotas(db, "SELECT credito_id, numero, fecha, capital, interes, valor FROM cuotas WHERE " +
                            which + " ORDER BY credito_id, numero");
    ByCredit pagos(db, "SELECT credito_id, id, monto, fecha, anulado FROM pagos WHERE " + which +
                           " ORDER BY credito_id, rowid");
    ByCredit ajustes(db, "SELECT credito_id, id, fecha, delta, orden, tipo FROM ajustes WHERE " + which +
                             " ORDER BY credito_id, rowid");
    credits.bind(1, std::string("activo"));
    credits.bind(2, std::int64_t{soloSinCobrador ? 1 : 0});
    if (soloId) {
        credits.bind(3, *soloId);
    }
    // Each child query has a single parameter: the one credit's id, or the state "activo" for the
    // subselect.
    for (ByCredit* rows : {&cuotas, &pagos, &ajustes}) {
        rows->statement().bind(1, soloId ? *soloId : std::string("activo"));
    }
    const std::int64_t today = dayNumber(hoy);

    // Filled without knowing the count: a deque never moves what it holds when it grows.
    std::deque<CreditoItem> items;
    CreditosActivos out;
    CreditRows rows;
    // The reservation size for the next plan, at least 1.
    std::size_t ultimoPlan = 1;
    const Query& k = credits;
    while (credits.step()) {
        CreditoItem it;
        it.id = k.string(0);
        it.nombre = k.string(7);
        // A stored value that cannot be read sets its credit aside, as the engine's refusal does.
        // Every row of the credit is still passed, so the cursors stay in step and the day still
        // counts its readable installments of today.
        std::exception_ptr ilegible;
        // Keeps only the first RecordTypeError of a credit. Any other exception, such as an SQLite
        // error, escapes and fails the whole read.
        auto leer = [&ilegible](auto&& lectura) {
            try {
                lectura();
            } catch (const RecordTypeError&) {
                if (!ilegible) {
                    ilegible = std::current_exception();
                }
            }
        };
        // Columns 0–10 are the credit and client fields of the SELECT above: id, client, capital,
        // total, method, rate, start date, then name, address, neighbourhood and phone. A NULL
        // total reads as 0 and a NULL method as "flat".
        leer([&] {
            it.clienteId = k.string(1);
            it.capital = k.int64(2);
            it.total = k.optInt64(3).value_or(0);
            it.metodo = k.optString(4).value_or("flat");
            it.tasaBps = k.optInt64(5).value_or(0);
            it.fechaInicio = k.optString(6);
            it.direccion = k.optString(8);
            it.barrio = k.optString(9);
            it.telefono = k.optString(10);
            readTerms(k, 11, rows);
        });
        // The engine takes the installments away with their buffer: the next credit's plan gets one
        // of the last plan's size at once rather than growing into it.
        rows.cuotas.clear();
        rows.cuotas.reserve(ultimoPlan);
        rows.pagos.clear();
        rows.ajustes.clear();
        cuotas.rowsOf(it.id, [&](const Query& q) {
            leer([&] {
                // Fields in Installment's order: number, date, capital, interest and value, from
                // columns 1–5.
                rows.cuotas.push_back({q.int32(1), q.string(2), q.int64(3), q.int64(4), q.int64(5)});
            });
        });
        ultimoPlan = std::max<std::size_t>(rows.cuotas.size(), 1);
        // Text order, as the store's max() of the column gives it.
        const auto last =
            std::max_element(rows.cuotas.begin(), rows.cuotas.end(),
                             [](const Installment& a, const Installment& b) { return a.fecha < b.fecha; });
        // An empty plan leaves vence unset; esPorVencimiento then never matches.
        if (last != rows.cuotas.end()) {
            it.vence = last->fecha;
        }
        pagos.rowsOf(it.id, [&](const Query& q) {
            // Payment fields: id, amount, date, and voided only when the flag is exactly 1.
            leer([&] { rows.pagos.push_back({q.string(1), q.int64(2), q.string(3), q.int32(4) == 1}); });
        });
        ajustes.rowsOf(it.id, [&](const Query& q) {
            leer([&] {
                // Adjustment fields: date, delta, order, type (NULL read as "total"), then the id
                // from column 1.
                rows.ajustes.push_back({q.string(2), q.int64(3), q.int32(4),
                                        q.isNull(5) ? std::string("total") : q.string(5), q.string(1)});
            });
        });
        // What the store counts of this credit today, taken before the engine takes its installments.
        std::int64_t cuotasHoy = 0;
        // Exact text equality mirrors the store's `q.fecha = ?` in cobrosGuardadosHoy. That way
        // resumenDia can take back exactly what the store's sum counted for a credit set aside. An
        // overflow here also sets the credit aside.
        try {
            for (const Installment& cuota : rows.cuotas) {
                if (cuota.fecha == hoy) {
                    cuotasHoy = addChecked(cuotasHoy, cuota.valor);
                }
            }
            // A credit with an unreadable value goes to sinEstado with the first error's message,
            // after its cursors have passed all its rows.
            if (ilegible) {
                std::rethrow_exception(ilegible);
            }
            it.status = statusFrom(rows, hoy);
            // Only the list is trimmed to today's installments; the one-credit read keeps the
            // whole plan.
            if (!soloId) {
                keepOnlyToday(it.status, hoy, today);
            }
            items.push_back(std::move(it));
        } catch (...) {
            // One credit the engine refuses must not take the collector's whole list down.
            std::exception_ptr error = std::current_exception();
            // The set-aside entry keeps the error itself, so credito() can rethrow the engine's
            // own refusal.
            out.sinEstado.push_back({it.id, it.nombre, errorMessage(error), error, cuotasHoy});
        }
    }

    // Rank 0 is overdue, 1 is due today, 2 is the rest. Within a rank, more days in arrears come
    // first; ties go by name. For example, a credit 12 days late comes before one 5 days late.
    struct Key {
        int rank;
        std::int64_t arrears;
        QString nombre;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CreditStatus& s = items[i].status;
        const int rank = s.overdueAmount > 0 ? 0 : (s.dueToday() > 0 ? 1 : 2);
        keys.push_back({rank, s.daysInArrears, QString::fromStdString(items[i].nombre), i});
    }
    // Equal names keep the credits' id order, so the list reads the same every time.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        if (a.arrears != b.arrears) {
            return a.arrears > b.arrears;
        }
        // QString compares UTF-16 code units.
        return QString::compare(a.nombre, b.nombre, Qt::CaseSensitive) < 0;
    });
    out.items.reserve(items.size());
    for (const Key& key : keys) {
        out.items.push_back(std::move(items[key.index]));
    }
    // Set-aside credits are ordered by the UTF-8 bytes of their names.
    std::sort(out.sinEstado.begin(), out.sinEstado.end(),
              [](const CreditoSinEstado& a, const CreditoSinEstado& b) { return a.nombre < b.nombre; });
    return out;
}

// No cached capital gives nullopt, which prestar reports as kSinSync. configurado is true only for
// a JSON boolean true. Pending outbox rows are then added: a payment adds its amount, an expense
// subtracts its amount, a credit subtracts its capital less any renewed balance, and a client adds
// nothing. For example, 1,000,000 with a renewal of capital 300,000 over a balance of 100,000
// gives 800,000.
std::optional<CapitalLocal> capitalLocalIn(SQLite::Database& db) {
    const std::optional<std::string> cached = LocalDb::getMetaIn(db, "capital");
    if (!cached) {
        return std::nullopt;
    }
    const Json capital = records::requireObject(Json::parse(*cached), "capital");
    CapitalLocal out;
    auto configurado = capital.find("configurado");
    out.configurado = configurado != capital.end() && configurado->is_boolean() && configurado->get<bool>();
    std::int64_t disponible = records::requireInt(capital, "capital", "disponible");

    // Only rows still pending count; rows in any other state, such as refused ones, are left out
    // of the figure. Payments count whatever their medium.
    SQLite::Statement q(db, "SELECT tipo, payload FROM outbox WHERE estado = ?");
    q.bind(1, std::string("pendiente"));
    while (q.executeStep()) {
        const std::string tipo = q.getColumn(0).getString();
        const Json payload = Json::parse(q.getColumn(1).getString());
        std::int64_t effect = 0;
        if (tipo == "pago") {
            effect = records::requireInt(payload, "pago", "monto");
        } else if (tipo == "credito") {
            std::int64_t anterior = 0;
            auto renovacion = payload.find("renovacion");
            if (renovacion != payload.end() && renovacion->is_object()) {
                anterior = records::requireInt(*renovacion, "renovacion", "saldoAnterior");
            }
            effect = anterior - records::requireInt(payload, "credito", "capital");
        } else if (tipo == "gasto") {
            effect = -records::requireInt(payload, "gasto", "monto");
        }
        disponible = addChecked(disponible, effect);
    }
    out.disponible = disponible;
    return out;
}

} // namespace

// An installment of the status dated after the last stored installment (by day number). Without
// vence, no installment matches.
bool CreditoItem::esPorVencimiento(const InstallmentStatus& cuota) const {
    return vence.has_value() && dayNumber(cuota.installment.fecha) > dayNumber(*vence);
}

// The sum of the values and the count of those installments; the sum is checked against overflow.
std::pair<std::int64_t, int> CreditoItem::interesPorVencimiento() const {
    std::pair<std::int64_t, int> out{0, 0};
    for (const InstallmentStatus& cuota : status.installments) {
        if (esPorVencimiento(cuota)) {
            out.first = addChecked(out.first, cuota.installment.valor);
            ++out.second;
        }
    }
    return out;
}

// The clock can be supplied; an empty one falls back to the current UTC time.
Repository::Repository(LocalDb& db, Clock now) : _db(db), _now(std::move(now)) {
    if (!_now) {
        _now = [] { return QDateTime::currentDateTimeUtc(); };
    }
}

// toUTC makes the instant UTC even when the supplied clock gives local time.
QDateTime Repository::ahora() const {
    return _now().toUTC();
}

// Each call reads the clock again. Methods that need one consistent day (prestar, registrarPago)
// read it once and derive everything from that reading.
std::string Repository::hoy() const {
    return bogotaDate(ahora());
}

// Always three digits of milliseconds and a Z, for example "2025-03-10T14:05:09.042Z".
std::string Repository::isoUtc(const QDateTime& instant) {
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "Z";
}

// Compared by day number, so today and any earlier day pass and only a later day is refused.
void Repository::validarFecha(const std::string& fecha, const std::string& hoy) {
    if (dayNumber(fecha) > dayNumber(hoy)) {
        throw ArgumentError(kFutura);
    }
}

void Repository::validarFecha(const std::string& fecha) const {
    validarFecha(fecha, hoy());
}

CreditStatus Repository::_status(SQLite::Database& db, const std::string& creditoId,
                                 const std::string& fecha) {
    CreditRows rows = loadCredit(db, creditoId);
    return statusFrom(rows, fecha);
}

// Must run inside the same transaction as the row it describes, so the outbox never holds a change
// that the local tables lack. ordered_json keeps the keys in the order they were set.
void Repository::_enqueue(SQLite::Database& db, const std::string& id, const std::string& tipo,
                          const std::string& ruta, const Json& payload, const std::string& creadoEn) {
    SQLite::Statement q(db, "INSERT INTO outbox (id, tipo, ruta, payload, creado_en) VALUES (?, ?, ?, ?, ?)");
    q.bind(1, id);
    q.bind(2, tipo);
    q.bind(3, ruta);
    q.bind(4, payload.dump());
    q.bind(5, creadoEn);
    q.exec();
}

// Reads every outbox row, whatever its state, with its rowid as the tie-break for ordenDeEnvio.
QCoro::Task<std::vector<OutboxEntry>> Repository::pendientes() {
    auto rows = _db.run([](SQLite::Database& db) {
        SQLite::Statement q(db, "SELECT id, tipo, ruta, payload, creado_en, intentos, estado, ultimo_error, "
                                "rowid FROM outbox");
        std::vector<OutboxEntry> leidas;
        std::vector<std::int64_t> rowids;
        while (q.executeStep()) {
            OutboxEntry e;
            e.id = q.getColumn(0).getString();
            e.tipo = q.getColumn(1).getString();
            e.ruta = q.getColumn(2).getString();
            e.payload = q.getColumn(3).getString();
            e.creadoEn = q.getColumn(4).getString();
            e.intentos = q.getColumn(5).getInt();
            e.estado = q.getColumn(6).getString();
            e.ultimoError = optText(q.getColumn(7));
            leidas.push_back(std::move(e));
            rowids.push_back(q.getColumn(8).getInt64());
        }
        // Refused rows first, each group in sending order.
        std::vector<FilaEnCola> claves;
        claves.reserve(leidas.size());
        for (std::size_t i = 0; i < leidas.size(); ++i) {
            claves.push_back(
                {leidas[i].id, leidas[i].tipo, leidas[i].payload, leidas[i].creadoEn, rowids[i]});
        }
        std::vector<std::size_t> orden = ordenDeEnvio(claves);
        // Stable, so within each group, refused rows first and then the rest, the sending order is
        // kept.
        std::stable_partition(orden.begin(), orden.end(),
                              [&leidas](std::size_t i) { return leidas[i].estado == "error"; });
        std::vector<OutboxEntry> out;
        out.reserve(leidas.size());
        for (const std::size_t i : orden) {
            out.push_back(std::move(leidas[i]));
        }
        return out;
    });
    co_return co_await LocalDb::take(std::move(rows));
}

QCoro::Task<std::vector<RutaLocal>> Repository::rutas(bool soloSinCobrador) {
    // Only active routes, by name. With the flag, only routes that have no collector.
    auto rows = _db.run([soloSinCobrador](SQLite::Database& db) {
        SQLite::Statement q(db, "SELECT id, nombre, cobrador_id, activo FROM rutas "
                                "WHERE activo = 1 AND (? = 0 OR cobrador_id IS NULL) ORDER BY nombre");
        q.bind(1, soloSinCobrador ? 1 : 0);
        std::vector<RutaLocal> out;
        while (q.executeStep()) {
            out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), optText(q.getColumn(2)),
                           q.getColumn(3).getInt() == 1});
        }
        return out;
    });
    co_return co_await LocalDb::take(std::move(rows));
}

QCoro::Task<std::vector<ClienteLocal>> Repository::clientes(std::string texto) {
    // The search is cut by QString characters before turning back into bytes, so a multi-byte
    // UTF-8 character is not split in half.
    texto = QString::fromStdString(texto).left(kMaxBusqueda).toStdString();
    auto rows = _db.run([texto](SQLite::Database& db) {
        std::string sql =
            "SELECT id, ruta_id, nombre, documento, telefono, direccion, barrio, lat, lng, notas, activo "
            "FROM clientes WHERE activo = 1";
        if (!texto.empty()) {
            // The name matches anywhere in it, while the document must match exactly. SQLite's
            // LIKE ignores case only for ASCII letters.
            sql += " AND (nombre LIKE ? ESCAPE '\\' OR documento = ?)";
        }
        sql += " ORDER BY nombre LIMIT ?";
        SQLite::Statement q(db, sql);
        int index = 1;
        if (!texto.empty()) {
            // The typed text is matched literally: its %, _ and \ are escaped for LIKE.
            std::string pattern = "%";
            // For example, "50%_a" becomes the pattern "%50\%\_a%", which finds that literal text
            // inside any name.
            for (char c : texto) {
                if (c == '%' || c == '_' || c == '\\') {
                    pattern += '\\';
                }
                pattern += c;
            }
            pattern += '%';
            q.bind(index++, pattern);
            q.bind(index++, texto);
        }
        // The LIMIT is the last placeholder; its index depends on whether the two search
        // placeholders were added.
        q.bind(index, kMaxClientes);
        std::vector<ClienteLocal> out;
        while (q.executeStep()) {
            ClienteLocal c;
            c.id = q.getColumn(0).getString();
            c.rutaId = optText(q.getColumn(1));
            c.nombre = q.getColumn(2).getString();
            c.documento = optText(q.getColumn(3));
            c.telefono = optText(q.getColumn(4));
            c.direccion = optText(q.getColumn(5));
            c.barrio = optText(q.getColumn(6));
            c.lat = optReal(q.getColumn(7));
            c.lng = optReal(q.getColumn(8));
            c.notas = optText(q.getColumn(9));
            c.activo = q.getColumn(10).getInt() == 1;
            out.push_back(std::move(c));
        }
        return out;
    });
    co_return co_await LocalDb::take(std::move(rows));
}

QCoro::Task<std::vector<PagoLocal>> Repository::pagos(std::string creditoId) {
    auto rows = _db.run([creditoId](SQLite::Database& db) {
        // Rows come newest stored first, and the stable sort below keeps that order for payments
        // with the same instant and for times that cannot be read.
        SQLite::Statement q(db, "SELECT monto, medio, pagado_en, anulado, sincronizado FROM pagos "
                                "WHERE credito_id = ? ORDER BY rowid DESC");
        q.bind(1, creditoId);
        std::vector<PagoLocal> out;
        while (q.executeStep()) {
            out.push_back({storedInt(q.getColumn(0)), q.getColumn(1).getString(), q.getColumn(2).getString(),
                           q.getColumn(3).getInt() == 1, q.getColumn(4).getInt() == 1});
        }
        // Newest instant first, whatever the text it is written with; payments of one instant newest
        // stored first; a time that cannot be read last.
        std::vector<std::pair<std::optional<Instante>, std::size_t>> claves;
        claves.reserve(out.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            claves.emplace_back(instanteIso(out[i].pagadoEn), i);
        }
        // Two readable instants: the later one first. A readable one before an unreadable one. Two
        // unreadable ones compare equal and keep their stored order.
        std::stable_sort(claves.begin(), claves.end(), [](const auto& a, const auto& b) {
            if (a.first && b.first) {
                return *a.first > *b.first;
            }
            return a.first.has_value() && !b.first.has_value();
        });
        std::vector<PagoLocal> ordenados;
        ordenados.reserve(out.size());
        for (const auto& clave : claves) {
            ordenados.push_back(std::move(out[clave.second]));
        }
        return ordenados;
    });
    co_return co_await LocalDb::take(std::move(rows));
}

QCoro::Task<CreditosActivos> Repository::creditosActivos(bool soloSinCobrador) {
    // Today is captured when the read is queued, on the caller's thread, not when it runs on the
    // worker.
    auto list = _db.run([soloSinCobrador, today = hoy()](SQLite::Database& db) {
        return activosIn(db, soloSinCobrador, today);
    });
    co_return co_await LocalDb::take(std::move(list));
}

QCoro::Task<std::optional<CreditoItem>> Repository::credito(std::string creditoId) {
    // The same read as the list, for this one credit, with its whole plan.
    auto one = _db.run(
        [creditoId, today = hoy()](SQLite::Database& db) { return activosIn(db, false, today, creditoId); });
    CreditosActivos found = co_await LocalDb::take(std::move(one));
    if (!found.sinEstado.empty()) {
        std::rethrow_exception(found.sinEstado.front().error);
    }
    if (found.items.empty()) {
        co_return std::nullopt;
    }
    co_return std::move(found.items.front());
}

QCoro::Task<CobrosGuardadosHoy> Repository::cobrosGuardadosHoy() {
    // Collected: the non-voided payments whose date text is today's. Expected: today's
    // installments of credits that are active or paid off, so a credit paid off today still counts
    // today. coalesce gives 0 when nothing matches; storedInt refuses a sum SQLite gives as a
    // real.
    auto stored = _db.run([today = hoy()](SQLite::Database& db) {
        SQLite::Statement cobrado(
            db, "SELECT coalesce(sum(monto), 0) FROM pagos WHERE fecha = ? AND anulado = 0");
        cobrado.bind(1, today);
        cobrado.executeStep();
        SQLite::Statement esperado(db, "SELECT coalesce(sum(q.valor), 0) FROM cuotas q JOIN creditos k "
                                       "ON k.id = q.credito_id WHERE q.fecha = ? AND k.estado IN (?, ?)");
        esperado.bind(1, today);
        esperado.bind(2, std::string("activo"));
        esperado.bind(3, std::string("pagado"));
        esperado.executeStep();
        return CobrosGuardadosHoy{storedInt(cobrado.getColumn(0)), storedInt(esperado.getColumn(0)), today};
    });
    co_return co_await LocalDb::take(std::move(stored));
}

// Expected is the store's sum plus the installments only the engine knows, meaning those of quieto
// credits and those past vence that are dated today, less the stored installments of set-aside
// credits. For example, 50,000 stored, 20,000 from a quieto credit and 10,000 of a set-aside
// credit give 60,000. Each item with something to collect today counts as one client.
ResumenDia Repository::resumenDia(const CobrosGuardadosHoy& guardados, const std::vector<CreditoItem>& items,
                                  const std::vector<CreditoSinEstado>& apartados) {
    ResumenDia out;
    out.cobrado = guardados.cobrado;
    std::int64_t generado = 0;
    const std::int64_t diaHoy = dayNumber(guardados.dia);
    for (const CreditoItem& item : items) {
        for (const InstallmentStatus& cuota : item.status.installments) {
            if (dayNumber(cuota.installment.fecha) == diaHoy &&
                (item.esQuieto() || item.esPorVencimiento(cuota))) {
                generado = addChecked(generado, cuota.installment.valor);
            }
        }
        if (item.status.toCollectToday() > 0) {
            ++out.clientes;
        }
    }
    out.esperado = addChecked(guardados.esperado, generado);
    // The store's sum counted their installments too.
    for (const CreditoSinEstado& apartado : apartados) {
        out.esperado -= apartado.cuotasHoy;
    }
    return out;
}

QCoro::Task<ResumenDia> Repository::resumenHoy(std::vector<CreditoItem> items,
                                               std::vector<CreditoSinEstado> apartados) {
    // Reads the stored figures now; the items and set-aside credits come from an earlier read of
    // the list.
    const CobrosGuardadosHoy guardados = co_await cobrosGuardadosHoy();
    co_return resumenDia(guardados, items, apartados);
}

// The balance is computed on today's date, whatever the credit's state.
QCoro::Task<std::int64_t> Repository::saldo(std::string creditoId) {
    auto balance = _db.run([creditoId, today = hoy()](SQLite::Database& db) -> std::int64_t {
        return _status(db, creditoId, today).balance;
    });
    co_return co_await LocalDb::take(std::move(balance));
}

namespace {

// The cached day of today into `out`: its figure and its closing's three amounts are whole pesos,
// or the day is refused. Its movements are listed as they came; each screen reads their amounts.
void cajaDeHoy(const Json& cached, const std::string& today, CajaEstimada& out) {
    // A cached day of another date leaves `out` as it is, with no figure of its own. A present
    // closing must hold all three amounts as integers, or requireInt refuses the whole day.
    const Json& day = records::requireObject(cached, "caja");
    auto fecha = day.find("fecha");
    if (fecha == day.end() || !fecha->is_string() || fecha->get<std::string>() != today) {
        return;
    }
    out.saldoFinal = records::requireInt(day, "caja", "saldoFinal");
    out.movimientos = records::optionalObjectList(day, "caja", "movimientos");
    auto cierre = day.find("cierre");
    if (cierre != day.end() && !cierre->is_null()) {
        const Json& c = records::requireObject(*cierre, "caja.cierre");
        for (const char* clave : {"diferencia", "esperado", "contado"}) {
            records::requireInt(c, "caja.cierre", clave);
        }
        out.cierre = c;
    }
}

} // namespace

QCoro::Task<CajaEstimada> Repository::cajaEstimada() {
    auto caja = _db.run([today = hoy()](SQLite::Database& db) {
        CajaEstimada out;
        if (const auto cached = LocalDb::getMetaIn(db, "caja")) {
            // A day that cannot be read gives no figure of its own, and the unsent entries still count.
            try {
                // cajaDeHoy may already have set the figure or the movements before failing, so
                // all three are reset. The error is kept in fallaDia for the screen.
                cajaDeHoy(Json::parse(*cached), today, out);
            } catch (const RegistroInvalido&) {
                out.saldoFinal.reset();
                out.movimientos.clear();
                out.cierre.reset();
                out.fallaDia = std::current_exception();
            }
        }
        // Only pending rows are read; their rowid is the tie-break for the sending order.
        SQLite::Statement q(db, "SELECT id, tipo, payload, creado_en, rowid FROM outbox WHERE estado = ?");
        q.bind(1, std::string("pendiente"));
        struct Pendiente {
            std::string id, tipo, payload, creadoEn;
            std::int64_t rowid;
        };
        std::vector<Pendiente> pendientes;
        while (q.executeStep()) {
            pendientes.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                                  q.getColumn(2).getString(), q.getColumn(3).getString(),
                                  q.getColumn(4).getInt64()});
        }
        std::vector<FilaEnCola> claves;
        claves.reserve(pendientes.size());
        for (const Pendiente& p : pendientes) {
            claves.push_back({p.id, p.tipo, p.payload, p.creadoEn, p.rowid});
        }
        // In sending order.
        for (const std::size_t i : ordenDeEnvio(claves)) {
            const std::string& tipo = pendientes[i].tipo;
            const Json payload = Json::parse(pendientes[i].payload);
            std::string label;
            std::int64_t effect = 0;
            if (tipo == "pago") {
                const std::string medio = records::requireText(payload, "pago", "medio");
                if (medio == "efectivo") {
                    label = "Cobro en efectivo";
                    effect = records::requireInt(payload, "pago", "monto");
                } else {
                    label = "Cobro por " + medio;
                }
            } else if (tipo == "credito") {
                const std::int64_t capital = records::requireInt(payload, "credito", "capital");
                auto renovacion = payload.find("renovacion");
                if (renovacion != payload.end() && renovacion->is_object()) {
                    label = "Renovación";
                    effect = records::requireInt(*renovacion, "renovacion", "saldoAnterior") - capital;
                } else {
                    label = "Préstamo";
                    effect = -capital;
                }
            } else if (tipo == "gasto") {
                label = "Gasto: " + records::requireText(payload, "gasto", "categoria");
                effect = -records::requireInt(payload, "gasto", "monto");
            } else {
                label = "Cliente nuevo";
            }
            out.pendiente = addChecked(out.pendiente, effect);
            // Movements with no effect on cash, such as a new client or a transfer payment, are
            // not listed.
            if (effect != 0) {
                out.movimientosLocales.emplace_back(std::move(label), effect);
            }
        }
        return out;
    });
    co_return co_await LocalDb::take(std::move(caja));
}

QCoro::Task<std::optional<CapitalLocal>> Repository::capitalLocal() {
    auto capital = _db.run([](SQLite::Database& db) { return capitalLocalIn(db); });
    co_return co_await LocalDb::take(std::move(capital));
}

QCoro::Task<std::string> Repository::crearCliente(std::string nombre, std::string documento,
                                                  std::string direccion, std::string barrio,
                                                  std::string notas, std::optional<std::string> telefono,
                                                  std::optional<std::string> rutaId) {
    // The checks run before anything is queued. Their ArgumentError reaches whoever awaits the
    // task, and nothing is written.
    const std::string name = trimmed(nombre);
    if (name.empty()) {
        throw ArgumentError("El nombre es obligatorio.");
    }
    const std::string id = newId();
    const auto doc = trimmedOrNone(documento);
    const auto tel = trimmedOrNone(telefono);
    const auto dir = trimmedOrNone(direccion);
    const auto bar = trimmedOrNone(barrio);
    const auto not_ = trimmedOrNone(notas);
    const auto ruta = trimmedOrNone(rutaId);
    Json payload = Json::object();
    payload["id"] = id;
    payload["rutaId"] = jsonOrNull(ruta);
    payload["nombre"] = name;
    payload["documento"] = jsonOrNull(doc);
    payload["telefono"] = jsonOrNull(tel);
    payload["direccion"] = jsonOrNull(dir);
    payload["barrio"] = jsonOrNull(bar);
    payload["notas"] = jsonOrNull(not_);
    // creado_en is read from the clock when the write is queued. The closure captures its values
    // by copy, so the coroutine's locals need not outlive it.
    auto done = _db.transaction([=, creadoEn = isoUtc(ahora())](SQLite::Database& db) {
        SQLite::Statement q(
            db, "INSERT INTO clientes (id, ruta_id, nombre, documento, telefono, direccion, barrio, "
                "notas, activo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)");
        q.bind(1, id);
        bindOpt(q, 2, ruta);
        q.bind(3, name);
        bindOpt(q, 4, doc);
        bindOpt(q, 5, tel);
        bindOpt(q, 6, dir);
        bindOpt(q, 7, bar);
        bindOpt(q, 8, not_);
        q.exec();
        _enqueue(db, id, "cliente", "/clientes", payload, creadoEn);
    });
    co_await done;
    co_return id;
}

QCoro::Task<std::string> Repository::registrarGasto(std::string categoria, std::string fecha,
                                                    std::int64_t monto, std::optional<std::string> nota,
                                                    std::string usuarioId) {
    // Order of refusals: amount, then a date that does not exist, then a future date.
    checkMonto(monto);
    const std::string id = newId();
    fecha = fechaCanonica(fecha);
    validarFecha(fecha);
    // The category is used as given apart from fixing invalid UTF-8; it is not trimmed, unlike the
    // note.
    categoria = validUtf8(categoria);
    const auto note = trimmedOrNone(nota);
    Json payload = Json::object();
    payload["id"] = id;
    payload["categoria"] = categoria;
    payload["monto"] = monto;
    payload["fecha"] = fecha;
    if (note) {
        payload["nota"] = *note;
    }
    auto done = _db.transaction([=, creadoEn = isoUtc(ahora())](SQLite::Database& db) {
        SQLite::Statement q(
            db, "INSERT INTO gastos (id, cobrador_id, fecha, categoria, monto, nota, sincronizado) "
                "VALUES (?, ?, ?, ?, ?, ?, 0)");
        q.bind(1, id);
        q.bind(2, usuarioId);
        q.bind(3, fecha);
        q.bind(4, categoria);
        q.bind(5, monto);
        bindOpt(q, 6, note);
        q.exec();
        _enqueue(db, id, "gasto", "/gastos", payload, creadoEn);
    });
    co_await done;
    co_return id;
}

QCoro::Task<std::string> Repository::prestar(std::string clienteId, std::optional<std::string> renovarId,
                                             CreditTerms terms, std::string usuarioId) {
    // Outside the transaction: a canonical start date that is not in the future, and a capital
    // within the maximum. The rest is checked inside.
    const QDateTime now = ahora();
    // From the same reading of the clock: near midnight a second reading may fall on the next day.
    const std::string today = bogotaDate(now);
    terms.fechaInicio = fechaCanonica(terms.fechaInicio);
    validarFecha(terms.fechaInicio, today);
    if (terms.capital > kMontoMaximo) {
        throw ArgumentError(kMontoGrande);
    }
    // From the capital check on, everything runs in the transaction that writes the loan, so the
    // balance of a renewed credit cannot change between the check and the write.
    auto done = _db.transaction([=](SQLite::Database& db) {
        const std::optional<CapitalLocal> capital = capitalLocalIn(db);
        if (!capital) {
            throw ArgumentError(kSinSync);
        }
        if (!capital->configurado) {
            throw ArgumentError(kSinBase);
        }
        const bool quieto = terms.metodo == "quieto";
        std::vector<Installment> cuotas;
        std::int64_t total = terms.capital;
        std::int64_t interesTotal = 0;
        if (quieto) {
            // A quieto credit gets no installments; its total stays its capital and its interest
            // 0. Any other method gets its plan and totals from buildSchedule.
            if (terms.capital < 1 || terms.tasaBps < 0 || terms.tasaBps > 100000) {
                throw ArgumentError("Revise el monto y la tasa.");
            }
        } else {
            const Schedule schedule = buildSchedule(terms);
            cuotas = schedule.installments;
            total = schedule.totalAmount();
            interesTotal = schedule.totalInterest();
        }
        const std::string id = newId();

        std::int64_t saldoAnterior = 0;
        std::string pagoId;
        // The renewed credit must still be active. Its balance on today is what the new capital
        // must cover; for example, a balance of 150,000 refuses a new loan of 100,000.
        if (renovarId) {
            SQLite::Statement estado(db, "SELECT estado FROM creditos WHERE id = ?");
            estado.bind(1, *renovarId);
            if (!estado.executeStep() || estado.getColumn(0).getString() != "activo") {
                throw ArgumentError("El crédito que quiere renovar ya no está activo.");
            }
            saldoAnterior = _status(db, *renovarId, today).balance;
            if (terms.capital < saldoAnterior) {
                throw ArgumentError("El nuevo préstamo debe cubrir el saldo anterior (" +
                                    std::to_string(saldoAnterior) + ").");
            }
            pagoId = newId();
        }

        // The payload sends the weekdays sorted, while the column keeps them as entered: {5,1,3}
        // is sent as [1,3,5] and stored as "5,1,3".
        std::vector<int> diasOrdenados = terms.diasCobro;
        std::sort(diasOrdenados.begin(), diasOrdenados.end());
        Json payload = Json::object();
        payload["id"] = id;
        payload["clienteId"] = clienteId;
        payload["capital"] = terms.capital;
        payload["metodo"] = terms.metodo;
        payload["tasaBps"] = terms.tasaBps;
        if (!quieto) {
            payload["cuotas"] = terms.cuotas;
            payload["frecuencia"] = terms.frecuencia;
            payload["diasCobro"] = diasOrdenados;
            payload["saltaFestivos"] = terms.saltaFestivos;
        }
        payload["unidadRedondeo"] = terms.unidadRedondeo;
        payload["fechaInicio"] = terms.fechaInicio;
        if (renovarId) {
            Json renovacion = Json::object();
            renovacion["creditoAnteriorId"] = *renovarId;
            renovacion["saldoAnterior"] = saldoAnterior;
            renovacion["pagoId"] = pagoId;
            payload["renovacion"] = renovacion;
        }

        std::string dias;
        for (std::size_t i = 0; i < terms.diasCobro.size(); ++i) {
            dias += (i == 0 ? "" : ",") + std::to_string(terms.diasCobro[i]);
        }
        SQLite::Statement k(db,
                            "INSERT INTO creditos (id, cliente_id, capital, metodo, tasa_bps, num_cuotas, "
                            "frecuencia, fecha_inicio, unidad_redondeo, dias_cobro, salta_festivos, total, "
                            "interes_total, estado, credito_anterior_id) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        k.bind(1, id);
        k.bind(2, clienteId);
        k.bind(3, static_cast<std::int64_t>(terms.capital));
        k.bind(4, terms.metodo);
        k.bind(5, static_cast<std::int64_t>(terms.tasaBps));
        // A quieto credit is stored with one installment count and a monthly frequency, and no
        // installment rows are inserted for it.
        k.bind(6, quieto ? 1 : static_cast<int>(terms.cuotas));
        k.bind(7, quieto ? std::string("monthly") : terms.frecuencia);
        k.bind(8, terms.fechaInicio);
        k.bind(9, static_cast<std::int64_t>(terms.unidadRedondeo));
        k.bind(10, dias);
        k.bind(11, terms.saltaFestivos ? 1 : 0);
        k.bind(12, total);
        k.bind(13, interesTotal);
        k.bind(14, std::string("activo"));
        bindOpt(k, 15, renovarId);
        k.exec();

        SQLite::Statement q(db, "INSERT INTO cuotas (credito_id, numero, fecha, capital, interes, valor) "
                                "VALUES (?, ?, ?, ?, ?, ?)");
        for (const Installment& c : cuotas) {
            // One prepared statement is reset and rebound for each installment.
            q.reset();
            q.bind(1, id);
            q.bind(2, static_cast<int>(c.numero));
            q.bind(3, c.fecha);
            q.bind(4, static_cast<std::int64_t>(c.capital));
            q.bind(5, static_cast<std::int64_t>(c.interes));
            q.bind(6, static_cast<std::int64_t>(c.valor));
            q.exec();
        }

        // The renewal pays off the old credit with a local payment whose medium is "renovacion",
        // only when something is owed, and marks the old credit renewed. That payment is not
        // queued itself; it reaches the outbox inside the new credit's payload through pagoId.
        if (renovarId) {
            if (saldoAnterior > 0) {
                SQLite::Statement p(
                    db, "INSERT INTO pagos (id, credito_id, cobrador_id, monto, medio, pagado_en, "
                        "fecha, anulado, sincronizado) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)");
                p.bind(1, pagoId);
                p.bind(2, *renovarId);
                p.bind(3, usuarioId);
                p.bind(4, saldoAnterior);
                p.bind(5, std::string("renovacion"));
                p.bind(6, isoUtc(now));
                p.bind(7, today);
                p.exec();
            }
            SQLite::Statement old(db, "UPDATE creditos SET estado = ? WHERE id = ?");
            old.bind(1, std::string("renovado"));
            old.bind(2, *renovarId);
            old.exec();
        }
        // The queued time is the same instant as the renewal payment's time.
        _enqueue(db, id, "credito", "/creditos", payload, isoUtc(now));
        return id;
    });
    co_return co_await LocalDb::take(std::move(done));
}

QCoro::Task<std::string> Repository::registrarPago(std::string creditoId, std::string fecha,
                                                   std::string medio, std::int64_t monto,
                                                   std::string usuarioId) {
    const QDateTime now = ahora();
    // From the same reading of the clock: near midnight a second reading may fall on the next day.
    const std::string today = bogotaDate(now);
    fecha = fechaCanonica(fecha);
    validarFecha(fecha, today);
    medio = validUtf8(medio);
    // A payment of today gets the actual instant. An earlier day gets that day at 17:00 UTC, so
    // "2025-03-08" becomes "2025-03-08T17:00:00.000Z". That time is also the outbox creado_en, so
    // a backdated payment sorts by its own date.
    const std::string pagadoEn =
        dayNumber(fecha) == dayNumber(today) ? isoUtc(now) : fecha + "T17:00:00.000Z";
    // The balance check and the insert share one transaction: two quick taps cannot both pass.
    auto done = _db.transaction([=](SQLite::Database& db) {
        const CreditStatus status = _status(db, creditoId, today);
        checkMonto(monto);
        // The amount may equal the balance but not exceed it: with 120,000 owed, 120,001 is
        // refused.
        if (monto > status.balance) {
            throw ArgumentError("El pago supera el saldo pendiente.");
        }
        SQLite::Statement inicio(db, "SELECT fecha_inicio FROM creditos WHERE id = ?");
        inicio.bind(1, creditoId);
        // A missing credit row or a NULL start date skips this check.
        if (inicio.executeStep() && !inicio.getColumn(0).isNull() &&
            dayNumber(fecha) < dayNumber(inicio.getColumn(0).getString())) {
            throw ArgumentError("El pago no puede ser anterior a la fecha del préstamo.");
        }
        const std::string id = newId();
        SQLite::Statement p(db,
                            "INSERT INTO pagos (id, credito_id, cobrador_id, monto, medio, pagado_en, fecha, "
                            "anulado, sincronizado) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)");
        p.bind(1, id);
        p.bind(2, creditoId);
        p.bind(3, usuarioId);
        p.bind(4, monto);
        p.bind(5, medio);
        p.bind(6, pagadoEn);
        p.bind(7, fecha);
        p.exec();
        Json payload = Json::object();
        payload["id"] = id;
        payload["creditoId"] = creditoId;
        payload["monto"] = monto;
        payload["medio"] = medio;
        payload["pagadoEn"] = pagadoEn;
        _enqueue(db, id, "pago", "/pagos", payload, pagadoEn);
        return id;
    });
    co_return co_await LocalDb::take(std::move(done));
}

QCoro::Task<void> Repository::reintentar(std::string outboxId) {
    // Puts the row back to pending and clears its error, whatever its state was; an unknown id
    // changes nothing. A single statement, so no transaction is needed.
    auto done = _db.run([outboxId](SQLite::Database& db) {
        SQLite::Statement q(db, "UPDATE outbox SET estado = ?, ultimo_error = NULL WHERE id = ?");
        q.bind(1, std::string("pendiente"));
        q.bind(2, outboxId);
        q.exec();
    });
    co_await done;
}

} // namespace tamarel
