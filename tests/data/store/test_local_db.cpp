/*
 * Tests LocalDb, the SQLite store opened from a folder. A new file is created at schema version 7,
 * and files of versions 1 to 6 are upgraded step by step to the same schema a new install has.
 * Later versions are accepted without running steps, and files whose schema was changed outside
 * the program are refused. Old files are built with a raw SQLite connection from kVersion1 plus
 * kSteps up to a version, then opened through openDb. The other tests cover meta keys, clearAll,
 * closures on the store's worker, lock waiting, rollback, fixed Spanish error messages and
 * owner-only file permissions.
 */
#include "data/store/local_db.h"
#include "errors.h"
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gmock/gmock.h>

#include "support/async_test.h"
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace tamarel;
using tamarel::testing::StoreTest;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// A file as the first release wrote it, before any upgrade step.
const char* const kVersion1 = R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE rutas (id TEXT PRIMARY KEY, nombre TEXT NOT NULL, cobrador_id TEXT, activo INTEGER NOT NULL, version INTEGER);
CREATE TABLE clientes (id TEXT PRIMARY KEY, ruta_id TEXT, nombre TEXT NOT NULL, documento TEXT, telefono TEXT,
  direccion TEXT, barrio TEXT, lat REAL, lng REAL, notas TEXT, activo INTEGER NOT NULL, version INTEGER);
CREATE TABLE creditos (id TEXT PRIMARY KEY, cliente_id TEXT NOT NULL, capital INTEGER NOT NULL, metodo TEXT,
  tasa_bps INTEGER, num_cuotas INTEGER, frecuencia TEXT, fecha_inicio TEXT, total INTEGER, interes_total INTEGER,
  estado TEXT NOT NULL, version INTEGER);
CREATE TABLE cuotas (credito_id TEXT NOT NULL, numero INTEGER NOT NULL, fecha TEXT NOT NULL, capital INTEGER NOT NULL,
  interes INTEGER NOT NULL, valor INTEGER NOT NULL, PRIMARY KEY (credito_id, numero));
CREATE INDEX cuotas_fecha ON cuotas (fecha);
CREATE TABLE pagos (id TEXT PRIMARY KEY, credito_id TEXT NOT NULL, cobrador_id TEXT, monto INTEGER NOT NULL,
  medio TEXT NOT NULL, pagado_en TEXT NOT NULL, fecha TEXT NOT NULL, anulado INTEGER NOT NULL DEFAULT 0,
  sincronizado INTEGER NOT NULL DEFAULT 0, version INTEGER);
CREATE INDEX pagos_credito ON pagos (credito_id);
CREATE TABLE outbox (id TEXT PRIMARY KEY, tipo TEXT NOT NULL, ruta TEXT NOT NULL, payload TEXT NOT NULL,
  creado_en TEXT NOT NULL, intentos INTEGER NOT NULL DEFAULT 0, estado TEXT NOT NULL DEFAULT 'pendiente',
  ultimo_error TEXT);
INSERT INTO meta VALUES ('cursor', '1234'), ('tema', 'dark');
INSERT INTO clientes (id, nombre, activo) VALUES ('c1', 'Ana', 1);
INSERT INTO creditos (id, cliente_id, capital, estado) VALUES ('k1', 'c1', 100000, 'activo');
INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha) VALUES ('p1', 'k1', 5000, 'efectivo',
  '2025-03-03T15:00:00.000Z', '2025-03-03');
PRAGMA user_version = 1;
)sql";

// What steps 2 to 6 added, one entry per step, for files that stopped at an older version.
const char* const kSteps[] = {
    "ALTER TABLE creditos ADD COLUMN credito_anterior_id TEXT;"
    "CREATE TABLE gastos (id TEXT PRIMARY KEY, cobrador_id TEXT, fecha TEXT NOT NULL, categoria TEXT NOT "
    "NULL, "
    "monto INTEGER NOT NULL, nota TEXT, sincronizado INTEGER NOT NULL DEFAULT 0, version INTEGER);",
    "ALTER TABLE creditos ADD COLUMN unidad_redondeo INTEGER NOT NULL DEFAULT 1;",
    "ALTER TABLE creditos ADD COLUMN congelado_desde TEXT;",
    "CREATE TABLE ajustes (id TEXT PRIMARY KEY, credito_id TEXT NOT NULL, fecha TEXT NOT NULL, delta INTEGER "
    "NOT NULL, "
    "orden INTEGER NOT NULL, version INTEGER);",
    "ALTER TABLE ajustes ADD COLUMN tipo TEXT NOT NULL DEFAULT 'total';",
};

// Every table with its columns (name, type, not null, default, key position), for comparing
// schemas whatever their history.
std::string schemaOf(SQLite::Database& db) {
    // Each object becomes one line: its name followed by every column's name, type, not-null flag,
    // default ("-" when none) and key position. Because columns are listed in declaration order,
    // columns added in a different order compare unequal.
    std::string out;
    SQLite::Statement t(db, "SELECT name FROM sqlite_master WHERE type IN ('table', 'index') ORDER BY name");
    while (t.executeStep()) {
        const std::string table = t.getColumn(0).getString();
        out += table + ":";
        SQLite::Statement c(db, "SELECT name, type, \"notnull\", coalesce(dflt_value, '-'), pk "
                                "FROM pragma_table_info(?) ORDER BY cid");
        c.bind(1, table);
        while (c.executeStep()) {
            for (int i = 0; i < 5; ++i) {
                out += c.getColumn(i).getString() + " ";
            }
            out += "| ";
        }
        out += "\n";
    }
    return out;
}

// The underscore is escaped because "_" alone matches any single character in LIKE. This excludes
// only SQLite's own objects, such as automatic indexes.
std::vector<std::string> names(SQLite::Database& db, const std::string& type) {
    SQLite::Statement q(
        db, "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "ORDER BY name");
    q.bind(1, type);
    std::vector<std::string> out;
    while (q.executeStep()) {
        out.push_back(q.getColumn(0).getString());
    }
    return out;
}

std::vector<std::string> columns(SQLite::Database& db, const std::string& table) {
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    q.bind(1, table);
    std::vector<std::string> out;
    while (q.executeStep()) {
        out.push_back(q.getColumn(0).getString());
    }
    return out;
}

// user_version is the schema version the store records in the file header.
int userVersion(SQLite::Database& db) {
    return db.execAndGet("PRAGMA user_version").getInt();
}

// The twelve columns of version 1, then those added by steps 2 to 4, then dias_cobro and
// salta_festivos, which step 7 adds.
const std::vector<std::string> kCreditosColumns = {"id",
                                                   "cliente_id",
                                                   "capital",
                                                   "metodo",
                                                   "tasa_bps",
                                                   "num_cuotas",
                                                   "frecuencia",
                                                   "fecha_inicio",
                                                   "total",
                                                   "interes_total",
                                                   "estado",
                                                   "version",
                                                   "credito_anterior_id",
                                                   "unidad_redondeo",
                                                   "congelado_desde",
                                                   "dias_cobro",
                                                   "salta_festivos"};

} // namespace

class LocalDbTest : public StoreTest {
protected:
    // Opens the same "tamarel.db" that openDb uses, so it can create an old file or alter an
    // existing store once its LocalDb is closed.
    void writeOldFile(const std::string& sql) {
        SQLite::Database raw(QDir(dir.path()).filePath("tamarel.db").toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(sql);
    }
};

TEST_F(LocalDbTest, NewFileHasEveryTableOfVersion7AndNoCursor) {
    auto db = openDb();
    EXPECT_TRUE(db->path().endsWith("/tamarel.db"));
    onDb(*db, [](SQLite::Database& d) {
        EXPECT_EQ(userVersion(d), 7);
        EXPECT_THAT(names(d, "table"), ElementsAre("ajustes", "clientes", "creditos", "cuotas", "gastos",
                                                   "meta", "outbox", "pagos", "rutas"));
        // Version 7's two, and the two that keep the day's reads from growing with the history.
        EXPECT_THAT(names(d, "index"),
                    ElementsAre("creditos_estado", "cuotas_fecha", "pagos_credito", "pagos_fecha"));
        // Exact equality, so the column order must match too.
        EXPECT_EQ(columns(d, "creditos"), kCreditosColumns);
        EXPECT_THAT(columns(d, "ajustes"),
                    ElementsAre("id", "credito_id", "fecha", "delta", "orden", "version", "tipo"));
    });
    EXPECT_EQ(test::runTask(db->getMeta("cursor")), std::nullopt);
}

TEST_F(LocalDbTest, Version1FileWithDataIsUpgradedAndKeepsItsRows) {
    writeOldFile(kVersion1);
    auto db = openDb();
    onDb(*db, [](SQLite::Database& d) {
        EXPECT_EQ(userVersion(d), 7);
        EXPECT_EQ(columns(d, "creditos"), kCreditosColumns);
        // unidad_redondeo was added as NOT NULL DEFAULT 1, so the row that predates it reads 1.
        EXPECT_EQ(d.execAndGet("SELECT unidad_redondeo FROM creditos WHERE id = 'k1'").getInt(), 1);
        EXPECT_EQ(d.execAndGet("SELECT monto FROM pagos WHERE id = 'p1'").getInt(), 5000);
        EXPECT_EQ(d.execAndGet("SELECT nombre FROM clientes WHERE id = 'c1'").getString(), "Ana");
        d.exec("INSERT INTO ajustes (id, credito_id, fecha, delta, orden) VALUES ('a1', 'k1', '2025-03-04', "
               "-100, 1)");
        // The tipo column added by the last step fills in its default "total".
        EXPECT_EQ(d.execAndGet("SELECT tipo FROM ajustes WHERE id = 'a1'").getString(), "total");
        EXPECT_EQ(d.execAndGet("SELECT count(*) FROM gastos").getInt(), 0);
    });
    // The version-1 file held cursor "1234", and it is gone after the upgrade while "tema" stays.
    EXPECT_EQ(test::runTask(db->getMeta("cursor")), std::nullopt);
    EXPECT_EQ(test::runTask(db->getMeta("tema")), "dark");
}

TEST_F(LocalDbTest, EveryOlderVersionEndsWithTheSchemaOfANewInstall) {
    std::string fresh;
    {
        // A separate folder keeps the reference store apart from the fixture's file.
        QTemporaryDir other;
        auto db = test::runTask(LocalDb::open(other.path()));
        fresh = onDb(*db, [](SQLite::Database& d) { return schemaOf(d); });
    }
    for (int version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        std::string sql = kVersion1;
        for (int step = 2; step <= version; ++step) {
            sql += kSteps[step - 2];
        }
        sql += "PRAGMA user_version = " + std::to_string(version) + ";";
        // The previous iteration's LocalDb has already been destroyed at the end of the loop body,
        // so its file can be removed.
        QFile::remove(QDir(dir.path()).filePath("tamarel.db"));
        writeOldFile(sql);
        auto db = openDb();
        onDb(*db, [&](SQLite::Database& d) {
            EXPECT_EQ(userVersion(d), 7);
            EXPECT_EQ(schemaOf(d), fresh);
            EXPECT_EQ(d.execAndGet("SELECT count(*) FROM pagos").getInt(), 1);
        });
        // The cursor from kVersion1 is removed whatever version the file started at.
        EXPECT_EQ(test::runTask(db->getMeta("cursor")), std::nullopt);
    }
}

TEST_F(LocalDbTest, AStoreOfALaterVersionOpensWithoutStepsIsMarked7AndOpensAgain) {
    struct Case {
        const char* what;
        const char* sql;
    };
    // What a later version may have added beside version 7.
    const Case cases[] = {
        {"nothing", ""},
        {"a column", "ALTER TABLE creditos ADD COLUMN plazo_gracia INTEGER;"},
        {"a required column with a default",
         "ALTER TABLE pagos ADD COLUMN origen TEXT NOT NULL DEFAULT 'app';"},
        {"a table with its index", "CREATE TABLE fotos (id TEXT PRIMARY KEY, cliente_id TEXT);"
                                   "CREATE UNIQUE INDEX fotos_cliente ON fotos (cliente_id);"},
        {"an index on one of our tables", "CREATE INDEX outbox_ruta ON outbox (ruta);"},
        {"an index named as one of this version's own for reads",
         "DROP INDEX pagos_fecha; CREATE INDEX pagos_fecha ON pagos (fecha, anulado);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QDir(dir.path()).filePath("tamarel.db"));
        {
            auto db = openDb();
            // Each case starts from a fresh version-7 store holding cursor "99", closed before the
            // raw write below.
            test::runTask(db->setMeta("cursor", "99"));
        }
        // The case's additions are applied and the file is marked as version 8.
        writeOldFile(std::string(c.sql) + "PRAGMA user_version = 8;");
        // The first open sets the mark back to 7. The second open starts from that mark and must
        // still treat the file as current, without running step 7.
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            auto db = openDb();
            onDb(*db, [](SQLite::Database& d) { EXPECT_EQ(userVersion(d), 7); });
            // Step 7 deletes the cursor, so "99" surviving both opens shows no step ran.
            EXPECT_EQ(test::runTask(db->getMeta("cursor")), "99") << "step 7 did not run again";
        }
    }
}

TEST_F(LocalDbTest, ReopeningAVersion7FileChangesNothing) {
    {
        auto db = openDb();
        test::runTask(db->setMeta("cursor", "42"));
    }
    auto db = openDb();
    EXPECT_EQ(test::runTask(db->getMeta("cursor")), "42");
}

TEST_F(LocalDbTest, AVersion7StoreWithoutTheIndexesForReadsGainsThemAndKeepsItsRows) {
    {
        auto db = openDb();
        test::runTask(db->setMeta("cursor", "42"));
    }
    // Only these two read indexes are recreated when missing. A missing pagos_credito is refused
    // in the tampering test below.
    writeOldFile("DROP INDEX pagos_fecha; DROP INDEX creditos_estado;");
    auto db = openDb();
    onDb(*db, [](SQLite::Database& d) {
        EXPECT_EQ(userVersion(d), 7);
        EXPECT_THAT(names(d, "index"),
                    ElementsAre("creditos_estado", "cuotas_fecha", "pagos_credito", "pagos_fecha"));
    });
    EXPECT_EQ(test::runTask(db->getMeta("cursor")), "42");
}

TEST_F(LocalDbTest, MetaReadsNoneForAMissingKeyAndReplacesOnWrite) {
    auto db = openDb();
    EXPECT_EQ(test::runTask(db->getMeta("nunca")), std::nullopt);
    test::runTask(db->setMeta("tema", "light"));
    test::runTask(db->setMeta("tema", "dark"));
    EXPECT_EQ(test::runTask(db->getMeta("tema")), "dark");
    // Writing the same key twice keeps a single row holding the last value.
    EXPECT_EQ(
        onDb(*db, [](SQLite::Database& d) { return d.execAndGet("SELECT count(*) FROM meta").getInt(); }), 1);
}

TEST_F(LocalDbTest, ClearAllKeepsThemeThousandsAndTutorialKeysOnly) {
    auto db = openDb();
    for (const char* key :
         {"tema", "miles", "tutorial_u1", "tutorial_u2", "cursor", "usuario_id", "caja", "capital",
          "condiciones", "trabaja_solo", "ultima_sync", "actualizacion_intento", "tutorialXu3"}) {
        test::runTask(db->setMeta(key, "1"));
    }
    onDb(*db, [](SQLite::Database& d) {
        d.exec("INSERT INTO rutas (id, nombre, activo) VALUES ('r1', 'Centro', 1)");
        d.exec("INSERT INTO clientes (id, nombre, activo) VALUES ('c1', 'Ana', 1)");
        d.exec("INSERT INTO creditos (id, cliente_id, capital, estado) VALUES ('k1', 'c1', 1, 'activo')");
        d.exec("INSERT INTO cuotas VALUES ('k1', 1, '2025-01-01', 1, 0, 1)");
        d.exec("INSERT INTO pagos (id, credito_id, monto, medio, pagado_en, fecha) VALUES ('p1', 'k1', 1, "
               "'efectivo', "
               "'t', '2025-01-01')");
        d.exec("INSERT INTO ajustes (id, credito_id, fecha, delta, orden) VALUES ('a1', 'k1', '2025-01-01', "
               "1, 1)");
        d.exec("INSERT INTO gastos (id, fecha, categoria, monto) VALUES ('g1', '2025-01-01', 'Comida', 1)");
        d.exec("INSERT INTO outbox (id, tipo, ruta, payload, creado_en) VALUES ('o1', 'pago', '/pagos', "
               "'{}', 't')");
    });
    test::runTask(db->clearAll());
    onDb(*db, [](SQLite::Database& d) {
        std::set<std::string> kept;
        SQLite::Statement q(d, "SELECT key FROM meta");
        while (q.executeStep()) {
            kept.insert(q.getColumn(0).getString());
        }
        EXPECT_THAT(kept, UnorderedElementsAre("tema", "miles", "tutorial_u1", "tutorial_u2"));
        for (const char* table :
             {"rutas", "clientes", "creditos", "cuotas", "pagos", "ajustes", "gastos", "outbox"}) {
            EXPECT_EQ(d.execAndGet(std::string("SELECT count(*) FROM ") + table).getInt(), 0) << table;
        }
    });
}

TEST_F(LocalDbTest, AFailingClosureReachesTheCallerUnchangedAndRollsBack) {
    auto db = openDb();
    // The closure writes the cursor and then throws. The caller receives ArgumentError itself, and
    // the write is undone.
    EXPECT_THROW(test::runTask(db->transaction([](SQLite::Database& d) -> int {
                     LocalDb::setMetaIn(d, "cursor", "7");
                     throw ArgumentError("El monto debe ser mayor que cero.");
                 })),
                 ArgumentError);
    EXPECT_EQ(test::runTask(db->getMeta("cursor")), std::nullopt);

    try {
        // A closure passed to run() that fails inside SQLite surfaces as SQLite::Exception, and
        // its message names the missing table.
        test::runTask(db->run([](SQLite::Database& d) { d.exec("INSERT INTO nada VALUES (1)"); }));
        FAIL() << "expected an SQLite error";
    } catch (const SQLite::Exception& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("nada"));
    }
    // The worker keeps serving after a failure.
    EXPECT_EQ(onDb(*db, [](SQLite::Database& d) { return d.execAndGet("SELECT 1 + 1").getInt(); }), 2);
}

// Another program's connection on the same file, as a second window of the program would be.
TEST_F(LocalDbTest, AWriteThatFindsTheStoreLockedWaitsForTheLockInsteadOfFailing) {
    auto db = openDb();
    SQLite::Database otra(QDir(dir.path()).filePath("tamarel.db").toStdString(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the write lock at once. The helper thread holds it for about 400 ms
    // before committing.
    otra.exec("BEGIN IMMEDIATE");
    otra.exec("INSERT INTO meta VALUES ('otra', '1')");
    std::thread suelta([&otra] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        otra.exec("COMMIT");
    });
    // This write is queued while the lock is held. It must wait instead of failing on a busy
    // database, and both writes must be present afterwards.
    QFuture<void> escrita = db->run([](SQLite::Database& d) { LocalDb::setMetaIn(d, "cursor", "5"); });
    EXPECT_NO_THROW(test::runTask(escrita));
    suelta.join();
    EXPECT_EQ(test::runTask(db->getMeta("cursor")), "5");
    EXPECT_EQ(test::runTask(db->getMeta("otra")), "1");
}

TEST_F(LocalDbTest, AFullDiskIsSaidInSpanishAndNothingOfTheWorkIsWritten) {
    auto db = openDb();
    // The store may not grow past the pages it has: as a disk with no room left.
    onDb(*db, [](SQLite::Database& d) {
        const int pages = d.execAndGet("PRAGMA page_count").getInt();
        // Capping the page count at its current value makes any growth fail as a full disk.
        d.exec("PRAGMA max_page_count = " + std::to_string(pages));
    });
    try {
        test::runTask(db->transaction([](SQLite::Database& d) {
            LocalDb::setMetaIn(d, "cursor", "9");
            // 1 << 20 is 1,048,576 bytes, far more than the capped file can take, so this write
            // fails after the cursor write above.
            LocalDb::setMetaIn(d, "grande", std::string(1 << 20, 'x'));
        }));
        FAIL() << "the write went through";
    } catch (const LocalStoreException& e) {
        EXPECT_STREQ(e.what(), "El disco de este equipo está lleno y no se pudo guardar. Libere espacio y "
                               "vuelva a intentarlo; lo que ya estaba guardado sigue intacto.");
    }
    // The failed transaction is rolled back, so the earlier cursor write is absent too.
    EXPECT_EQ(test::runTask(db->getMeta("cursor")), std::nullopt);
}

TEST_F(LocalDbTest, AStoreThatCannotBeOpenedIsExplainedInSpanish) {
    struct Case {
        const char* what;
        std::function<void(const QString& path)> prepare;
        const char* message;
    };
    // Overwrites `bytes` at offset `at` without truncating, leaving the rest of the file as it
    // was.
    const auto escribir = [](const QString& path, const QByteArray& bytes, qint64 at) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(bytes);
    };
    const char* const kDanado =
        "El archivo de datos de este equipo está dañado y no se puede leer. Lo que ya se sincronizó está a "
        "salvo en el servidor. No lo borre: puede tener pagos sin enviar. Comuníquese con soporte técnico.";
    const Case cases[] = {
        {"file is not a database", [&](const QString& path) { escribir(path, QByteArray(8192, 'x'), 0); },
         kDanado},
        {"database disk image is malformed",
         [&](const QString& path) {
             {
                 SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                 // In rollback-journal mode the whole store sits in the single file that is then
                 // overwritten, with no write-ahead side file.
                 raw.exec("PRAGMA journal_mode = DELETE");
                 raw.exec(kVersion1);
             }
             // Page 1 keeps its header; the schema's page after it is garbage.
             escribir(path, QByteArray(3000, '\x7f'), 100);
         },
         kDanado},
        {"unable to open database file", [](const QString& path) { QDir().mkpath(path); },
         "No se pudo abrir el archivo de datos de este equipo. Revise que su usuario pueda escribir en la "
         "carpeta de Tamarel y que el disco esté conectado, y abra Tamarel de nuevo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(dir.path()).filePath("tamarel.db");
        // Both a leftover folder and a leftover file are cleared before and after each case.
        QDir(path).removeRecursively();
        QFile::remove(path);
        c.prepare(path);
        try {
            openDb();
            ADD_FAILURE() << "the store was opened";
        } catch (const LocalStoreException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

TEST_F(LocalDbTest, ClosuresRunInTheOrderTheyWereQueued) {
    auto db = openDb();
    std::vector<QFuture<void>> pending;
    // All fifty writes are queued before any is awaited. The final value "49" shows they ran in
    // queue order.
    for (int i = 0; i < 50; ++i) {
        pending.push_back(
            db->run([i](SQLite::Database& d) { LocalDb::setMetaIn(d, "n", std::to_string(i)); }));
    }
    for (auto& f : pending) {
        test::runTask(f);
    }
    EXPECT_EQ(test::runTask(db->getMeta("n")), "49");
}

namespace {

// Returns only the permission bits, for example 0600, or -1 when stat fails.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 0777);
}

// Sets a permissive umask for the length of a test.
struct Umask {
    // umask returns the previous mask, which the destructor restores.
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

} // namespace

TEST_F(LocalDbTest, FolderStoreAndSideFilesAreTheUsersAloneEvenWithAPermissiveUmask) {
    // Under umask 0, new files would get 0666 and folders 0777 unless the store sets the modes
    // itself.
    Umask open(0);
    // Neither level of this folder exists yet, so the store creates the nested path with
    // owner-only access.
    const QString folder = QDir(dir.path()).filePath("Orlent/Tamarel");
    auto db = test::runTask(LocalDb::open(folder));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(db->path()), 0600);

    // The journal files SQLite makes while the store is written.
    onDb(*db, [](SQLite::Database& d) {
        // WAL mode makes SQLite create the "-wal" and "-shm" side files that are checked below.
        d.exec("PRAGMA journal_mode = WAL");
        d.exec("INSERT INTO clientes (id, nombre, activo) VALUES ('c1', 'Ana', 1)");
    });
    for (const char* suffix : {"-wal", "-shm"}) {
        EXPECT_EQ(modeOf(db->path() + suffix), 0600) << suffix;
    }
}

TEST_F(LocalDbTest, AStoreLeftReadableByOthersIsClosedAgainWhenItOpens) {
    Umask open(0);
    { auto db = openDb(); }
    const QString path = QDir(dir.path()).filePath("tamarel.db");
    // Both the file and its folder are opened to group and others before the second open, which
    // must close them again.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    auto db = openDb();
    EXPECT_EQ(modeOf(dir.path()), 0700);
    EXPECT_EQ(modeOf(path), 0600);
}

// A tampered store is refused with SchemaMismatchError before any step or write runs. Afterwards
// the file keeps its version and the outbox stays empty, so the trigger never fired.
TEST_F(LocalDbTest, AStoreWithObjectsOfItsOwnIsRefusedBeforeAnythingRuns) {
    struct Case {
        const char* what;
        int version;
        const char* sql;
    };
    // A trigger that would queue a request of its own when the cursor is deleted by step 7, or by
    // any later write.
    const char* const kTrigger =
        "CREATE TRIGGER t AFTER DELETE ON meta BEGIN INSERT INTO outbox (id, tipo, "
        "ruta, payload, creado_en) VALUES ('x', 'pago', '/usuarios', '{}', 't'); END;";
    const Case cases[] = {
        {"trigger on a current store", 7, kTrigger},
        {"trigger on a store to be upgraded", 6, kTrigger},
        {"view", 7, "CREATE VIEW v AS SELECT * FROM outbox;"},
        {"trigger on a store of a later version", 8, kTrigger},
        {"view on a store of a later version", 8, "CREATE VIEW v AS SELECT * FROM outbox;"},
        // A store to be upgraded must be exactly what its version made: the steps add to it.
        {"extra table", 6, "CREATE TABLE otra (x);"},
        {"extra column", 6, "ALTER TABLE outbox ADD COLUMN cabeceras TEXT;"},
        {"extra index", 6, "CREATE INDEX outbox_ruta ON outbox (ruta);"},
        {"missing index", 7, "DROP INDEX pagos_credito;"},
        {"missing index of a later version", 8, "DROP INDEX cuotas_fecha;"},
        // Our own tables, changed: a column that our inserts leave out made required, a column
        // gone or retyped, an index that would refuse rows we write, an index of ours redefined.
        {"required column without a default", 8,
         "DROP TABLE gastos; CREATE TABLE gastos (id TEXT PRIMARY KEY, cobrador_id TEXT, fecha TEXT NOT "
         "NULL, "
         "categoria TEXT NOT NULL, monto INTEGER NOT NULL, nota TEXT, sincronizado INTEGER NOT NULL DEFAULT "
         "0, "
         "version INTEGER, caja TEXT NOT NULL);"},
        {"retyped column", 8,
         "DROP TABLE gastos; CREATE TABLE gastos (id TEXT PRIMARY KEY, cobrador_id TEXT, fecha TEXT NOT "
         "NULL, "
         "categoria TEXT NOT NULL, monto TEXT NOT NULL, nota TEXT, sincronizado INTEGER NOT NULL DEFAULT 0, "
         "version INTEGER);"},
        {"unique index on one of our tables", 8, "CREATE UNIQUE INDEX pagos_uno ON pagos (credito_id);"},
        {"index of ours redefined", 8,
         "DROP INDEX pagos_credito; CREATE INDEX pagos_credito ON pagos (credito_id, fecha);"},
        {"schema in an unversioned file", 0, "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QDir(dir.path()).filePath("tamarel.db"));
        if (c.version > 0) {
            std::string sql = kVersion1;
            // kSteps only holds steps 2 to 6. For version 7 and later, step 7's two creditos
            // columns are added by hand below.
            for (int step = 2; step <= std::min(c.version, 6); ++step) {
                sql += kSteps[step - 2];
            }
            if (c.version >= 7) {
                sql += "ALTER TABLE creditos ADD COLUMN dias_cobro TEXT;"
                       "ALTER TABLE creditos ADD COLUMN salta_festivos INTEGER;";
            }
            sql += "PRAGMA user_version = " + std::to_string(c.version) + ";";
            writeOldFile(sql);
        }
        // For version 0 this is the only SQL written, so the file has a schema but user_version
        // stays 0.
        writeOldFile(c.sql);
        try {
            openDb();
            ADD_FAILURE() << "the store was opened";
        } catch (const SchemaMismatchError& e) {
            EXPECT_STREQ(e.what(),
                         "Los datos de este equipo fueron modificados por fuera de Tamarel y no se "
                         "abrieron, para proteger su información. Comuníquese con soporte técnico.");
        }
        // A read-only connection checks the file without being able to change it.
        SQLite::Database raw(QDir(dir.path()).filePath("tamarel.db").toStdString(), SQLite::OPEN_READONLY);
        // Only versioned files get these checks; the version-0 file has no outbox table.
        if (c.version > 0) {
            EXPECT_EQ(userVersion(raw), c.version) << "nothing was changed";
            EXPECT_EQ(raw.execAndGet("SELECT count(*) FROM outbox").getInt(), 0);
        }
    }
}

TEST_F(LocalDbTest, TheSchemaCannotBeRewrittenThroughTheOpenConnection) {
    auto db = openDb();
    onDb(*db, [](SQLite::Database& d) {
        // trusted_schema is off on the store's connection.
        EXPECT_EQ(d.execAndGet("PRAGMA trusted_schema").getInt(), 0);
        // writable_schema is switched on here, yet the update of the schema table must still
        // throw.
        d.exec("PRAGMA writable_schema = ON");
        EXPECT_THROW(
            d.exec("UPDATE sqlite_schema SET sql = 'CREATE TABLE outbox (id)' WHERE name = 'outbox'"),
            SQLite::Exception);
    });
}
