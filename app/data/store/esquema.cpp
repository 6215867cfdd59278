/*
 * Holds the store's schema as version 1 in full plus an ordered list of steps, each lifting a file
 * by one version; applySteps runs the steps that fall in a range. describeSchema reads a
 * database's catalogue back as rows of kind, name, table and attributes, so two schemas compare
 * equal whatever SQL text produced them. expectedSchema builds those rows by running the same
 * statements on a fresh in-memory database.
 */
#include "data/store/esquema.h"

#include <SQLiteCpp/Statement.h>

namespace tamarel::esquema {

// Changing this text changes expectedSchema for every version, so files made with the earlier text
// would no longer match.
const char* const kCreateVersion1 = R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE rutas (id TEXT PRIMARY KEY, nombre TEXT NOT NULL, cobrador_id TEXT, activo INTEGER NOT NULL,
  version INTEGER);
CREATE TABLE clientes (id TEXT PRIMARY KEY, ruta_id TEXT, nombre TEXT NOT NULL, documento TEXT, telefono TEXT,
  direccion TEXT, barrio TEXT, lat REAL, lng REAL, notas TEXT, activo INTEGER NOT NULL, version INTEGER);
CREATE TABLE creditos (id TEXT PRIMARY KEY, cliente_id TEXT NOT NULL, capital INTEGER NOT NULL, metodo TEXT,
  tasa_bps INTEGER, num_cuotas INTEGER, frecuencia TEXT, fecha_inicio TEXT, total INTEGER, interes_total INTEGER,
  estado TEXT NOT NULL, version INTEGER);
CREATE TABLE cuotas (credito_id TEXT NOT NULL, numero INTEGER NOT NULL, fecha TEXT NOT NULL,
  capital INTEGER NOT NULL, interes INTEGER NOT NULL, valor INTEGER NOT NULL, PRIMARY KEY (credito_id, numero));
CREATE INDEX cuotas_fecha ON cuotas (fecha);
CREATE TABLE pagos (id TEXT PRIMARY KEY, credito_id TEXT NOT NULL, cobrador_id TEXT, monto INTEGER NOT NULL,
  medio TEXT NOT NULL, pagado_en TEXT NOT NULL, fecha TEXT NOT NULL, anulado INTEGER NOT NULL DEFAULT 0,
  sincronizado INTEGER NOT NULL DEFAULT 0, version INTEGER);
CREATE INDEX pagos_credito ON pagos (credito_id);
CREATE TABLE outbox (id TEXT PRIMARY KEY, tipo TEXT NOT NULL, ruta TEXT NOT NULL, payload TEXT NOT NULL,
  creado_en TEXT NOT NULL, intentos INTEGER NOT NULL DEFAULT 0, estado TEXT NOT NULL DEFAULT 'pendiente',
  ultimo_error TEXT);
)sql";

namespace {

struct Step {
    int version;
    std::vector<const char*> statements;
};

// Kept in ascending version order because applySteps runs them in list order, and later steps
// depend on earlier ones: version 6 alters the ajustes table that version 5 creates.
const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {2,
         {"ALTER TABLE creditos ADD COLUMN credito_anterior_id TEXT",
          "CREATE TABLE gastos (id TEXT PRIMARY KEY, cobrador_id TEXT, fecha TEXT NOT NULL, categoria TEXT "
          "NOT NULL, "
          "monto INTEGER NOT NULL, nota TEXT, sincronizado INTEGER NOT NULL DEFAULT 0, version INTEGER)"}},
        {3, {"ALTER TABLE creditos ADD COLUMN unidad_redondeo INTEGER NOT NULL DEFAULT 1"}},
        {4, {"ALTER TABLE creditos ADD COLUMN congelado_desde TEXT"}},
        {5,
         {"CREATE TABLE ajustes (id TEXT PRIMARY KEY, credito_id TEXT NOT NULL, fecha TEXT NOT NULL, "
          "delta INTEGER NOT NULL, orden INTEGER NOT NULL, version INTEGER)"}},
        {6, {"ALTER TABLE ajustes ADD COLUMN tipo TEXT NOT NULL DEFAULT 'total'"}},
        {7,
         {"ALTER TABLE creditos ADD COLUMN dias_cobro TEXT",
          "ALTER TABLE creditos ADD COLUMN salta_festivos INTEGER"}},
    };
    return all;
}

// A NULL column is written as a backslash followed by "0", so a NULL default differs from an
// empty-text default in the joined attributes.
std::string text(SQLite::Statement& q, int column) {
    return q.getColumn(column).isNull() ? std::string("\\0") : q.getColumn(column).getString();
}

} // namespace

// Runs each step whose version is greater than after and at most upTo. For example, after 4 and
// upTo 7 runs steps 5, 6 and 7, while after 1 and upTo 1 runs none. No transaction is opened here;
// that is left to the caller.
void applySteps(SQLite::Database& db, int after, int upTo) {
    for (const Step& step : steps()) {
        if (step.version <= after || step.version > upTo) {
            continue;
        }
        for (const char* sql : step.statements) {
            db.exec(sql);
        }
        if (step.version == 7) {
            // The new credit columns must be filled from the server: pull everything again.
            SQLite::Statement del(db, "DELETE FROM meta WHERE key = ?");
            del.bind(1, std::string("cursor"));
            del.exec();
        }
    }
}

std::vector<SchemaRow> describeSchema(SQLite::Database& db) {
    std::vector<SchemaRow> rows;
    // Objects in the order of their kind and name ("index" < "table" < "trigger" < "view"), each
    // table followed by its columns and each index by its own. One statement per kind, the columns
    // joined in, rather than one statement per object: a store is described at every start.
    // SQLite's own statistics tables hold no code and no data of ours.
    struct Kind {
        const char* sql;
        int detailColumns; // the attributes after the column's key, for a table or an index
    };
    const Kind kinds[] = {
        {"SELECT m.type, m.name, m.tbl_name, x.seqno, x.name, x.\"desc\", x.coll, x.key "
         "FROM sqlite_schema AS m LEFT JOIN pragma_index_xinfo(m.name) AS x "
         "WHERE m.type = 'index' AND m.name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' ORDER BY m.name, x.seqno",
         4},
        {"SELECT m.type, m.name, m.tbl_name, x.name, x.type, x.\"notnull\", x.dflt_value, x.pk, x.hidden "
         "FROM sqlite_schema AS m LEFT JOIN pragma_table_xinfo(m.name) AS x "
         "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' ORDER BY m.name, x.cid",
         5},
        {"SELECT type, name, tbl_name FROM sqlite_schema WHERE type NOT IN ('index', 'table') "
         "AND name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' ORDER BY type, name",
         0},
    };
    for (const Kind& kind : kinds) {
        SQLite::Statement q(db, kind.sql);
        std::string current;
        bool first = true;
        while (q.executeStep()) {
            const std::string type = q.getColumn(0).getString();
            const std::string name = q.getColumn(1).getString();
            // Rows of a joined kind arrive sorted by name, so a name change starts a new object.
            // Every row of the last kind is its own object.
            if (first || name != current || kind.detailColumns == 0) {
                rows.emplace_back(type, name, q.getColumn(2).getString(), std::string());
                current = name;
                first = false;
            }
            // The LEFT JOIN gives an object with no detail rows a single row whose column 3 is
            // NULL; only the bare object row is kept for it.
            if (kind.detailColumns == 0 || q.getColumn(3).isNull()) {
                continue;
            }
            std::string column;
            // An index contributes name, desc, coll and key; a table column contributes type,
            // notnull, dflt_value, pk and hidden. Each value is followed by "|", so "capital
            // INTEGER NOT NULL" becomes "INTEGER|1|\0|0|0|".
            for (int i = 4; i < 4 + kind.detailColumns; ++i) {
                column += text(q, i) + "|";
            }
            rows.emplace_back(type == "table" ? "column" : "indexed", name, text(q, 3), column);
        }
    }
    return rows;
}

// Version 0 runs nothing and describes an empty database. Version 1 runs the full text and no
// steps; version 7 also runs steps 2 to 7.
std::vector<SchemaRow> expectedSchema(int version) {
    SQLite::Database reference(":memory:", SQLite::OPEN_READWRITE);
    if (version > 0) {
        reference.exec(kCreateVersion1);
        applySteps(reference, 1, version);
    }
    return describeSchema(reference);
}

} // namespace tamarel::esquema
