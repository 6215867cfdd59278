#include "data/store/local_db.h"

#include "data/store/esquema.h"
#include "errors.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <qcorofuture.h>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>

namespace tamarel {

// The thread that owns the connection. It runs its own queue rather than a Qt event loop, so jobs
// run one after another in the order they were posted, and closing works even after the
// application object is gone.
class LocalDb::Worker : public QThread {
public:
    Worker() {
        setObjectName(QStringLiteral("tamarel-db"));
        start();
    }

    ~Worker() override {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _ready.notify_one();
        wait();
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(_mutex);
            _jobs.push_back(std::move(job));
        }
        _ready.notify_one();
    }

    std::unique_ptr<SQLite::Database> database;

protected:
    void run() override {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(_mutex);
                _ready.wait(lock, [this] { return _stopping || !_jobs.empty(); });
                if (_jobs.empty()) {
                    break; // stopping, and every queued job has run
                }
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            job();
        }
        // The connection is closed on the thread that opened it.
        database.reset();
    }

private:
    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
};

namespace {

using esquema::applySteps;
using esquema::describeSchema;
using esquema::expectedSchema;
using esquema::SchemaRow;

// WAL: a commit is one append and one sync of the log, and readers are never blocked by the writer.
// synchronous = FULL keeps every commit durable, also across a power cut. The page cache (in KiB
// when negative) holds a collector's whole store, so the day's list never reads a page twice.
// A write that finds the store locked by another connection waits for it a while before failing.
void configure(SQLite::Database& db) {
    db.setBusyTimeout(LocalDb::kBusyTimeoutMs);
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = FULL");
    db.exec("PRAGMA cache_size = -65536");
}

int primaryCode(const SQLite::Exception& e) {
    return e.getErrorCode() & 0xff;
}

const char* const kDiscoLleno = "El disco de este equipo está lleno y no se pudo guardar. Libere espacio y "
                                "vuelva a intentarlo; lo que ya estaba guardado sigue intacto.";
const char* const kOcupado = "Otra ventana de Tamarel está usando los datos de este equipo. Ciérrela y "
                             "vuelva a intentarlo.";

const char* const kSinAcceso = "No se pudo abrir el archivo de datos de este equipo. Revise que su usuario "
                               "pueda escribir en la carpeta de Tamarel y que el disco esté conectado, y "
                               "abra Tamarel de nuevo.";

// Why the store could not be opened, for the start's "No se pudo abrir la base de datos local."; a
// full disk and a store held by another program come explained as every statement's do.
std::string openFailure(const SQLite::Exception& e) {
    switch (primaryCode(e)) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return "El archivo de datos de este equipo está dañado y no se puede leer. Lo que ya se "
               "sincronizó está a salvo en el servidor. No lo borre: puede tener pagos sin enviar. "
               "Comuníquese con soporte técnico.";
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return kSinAcceso;
    case SQLITE_IOERR:
        return "No se pudo leer el disco de este equipo. Revise el disco y abra Tamarel de nuevo.";
    default:
        return "Los datos de este equipo no se pudieron leer. Cierre Tamarel y ábralo de nuevo; si sigue "
               "igual, comuníquese con soporte técnico.";
    }
}

// Indexes for reads, beside version 7's own: the day's payments are found by their day and the
// active credits by their state, so the home's reads do not grow with years of history. A store of
// version 7 or later may already hold indexes that version 7 does not make, so these are created
// only where missing, after the schema check, and are no part of what a version's schema must be.
const char* const kReadIndexes[] = {
    "CREATE INDEX IF NOT EXISTS pagos_fecha ON pagos (fecha)",
    "CREATE INDEX IF NOT EXISTS creditos_estado ON creditos (estado)",
};

void addReadIndexes(SQLite::Database& db) {
    for (const char* sql : kReadIndexes) {
        db.exec(sql);
    }
}

// A store of this version or a later one: version 7's own tables and indexes as they are here, and
// nothing that runs code (a trigger, a view). What a later version adds beside them is allowed:
// tables and their indexes, an index on our tables that refuses no row, a column of our tables
// that an insert of ours may leave out.
bool holdsCurrentSchema(SQLite::Database& db, const std::vector<SchemaRow>& expected) {
    const std::vector<SchemaRow> actual = describeSchema(db);
    const std::set<SchemaRow> found(actual.begin(), actual.end());
    std::set<std::string> ownTables;
    std::set<std::string> ownIndexes;
    for (const SchemaRow& row : expected) {
        if (!found.count(row)) {
            return false;
        }
        if (std::get<0>(row) == "table") {
            ownTables.insert(std::get<1>(row));
        } else if (std::get<0>(row) == "index") {
            ownIndexes.insert(std::get<1>(row));
        }
    }
    const std::set<SchemaRow> known(expected.begin(), expected.end());
    for (const auto& [kind, name, detail, attributes] : actual) {
        if (known.count({kind, name, detail, attributes})) {
            continue;
        }
        if (kind == "trigger" || kind == "view" || (kind == "indexed" && ownIndexes.count(name))) {
            return false;
        }
        if (kind == "index" && ownTables.count(detail)) {
            SQLite::Statement unique(db, "SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?");
            unique.bind(1, detail);
            unique.bind(2, name);
            if (!unique.executeStep() || unique.getColumn(0).getInt() != 0) {
                return false;
            }
        }
        if (kind == "column" && ownTables.count(name)) {
            // type|notnull|dflt_value|pk|hidden|
            std::vector<std::string> parts;
            std::string::size_type from = 0;
            for (std::string::size_type bar; (bar = attributes.find('|', from)) != std::string::npos;
                 from = bar + 1) {
                parts.push_back(attributes.substr(from, bar - from));
            }
            const bool optional = parts.size() == 5 && (parts[1] == "0" || parts[2] != "\\0");
            if (!optional || parts[3] != "0" || parts[4] != "0") {
                return false;
            }
        }
    }
    return true;
}

// Locks the connection down before it reads anything of the file: no writes to the schema table
// through SQL, and no function that could have side effects called from the schema's own code.
void harden(SQLite::Database& db) {
    sqlite3* handle = db.getHandle();
    if (sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
        throw std::runtime_error("No se pudo proteger la base de datos local.");
    }
}

// Only the owner may read or write the folder, the store and its journal, WAL and shared-memory
// files. SQLite gives the side files it creates the mode of the store itself.
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

void makePrivate(const QString& folder, const QString& path) {
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerFolder)) {
        throw LocalStoreException(kSinAcceso);
    }
    QFile store(path);
    if (!store.exists() && !store.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile)) {
        throw LocalStoreException(kSinAcceso);
    }
    store.close();
    if (!QFile::setPermissions(path, kOwnerFile)) {
        throw LocalStoreException(kSinAcceso);
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString side = path + QString::fromLatin1(suffix);
        if (QFile::exists(side)) {
            QFile::setPermissions(side, kOwnerFile);
        }
    }
}

} // namespace

SchemaMismatchError::SchemaMismatchError()
    : std::runtime_error("Los datos de este equipo fueron modificados por fuera de Tamarel y no se abrieron, "
                         "para proteger su información. Comuníquese con soporte técnico.") {}

std::exception_ptr LocalDb::explained(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception& e) {
        switch (primaryCode(e)) {
        case SQLITE_FULL:
            return std::make_exception_ptr(LocalStoreException(kDiscoLleno));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return std::make_exception_ptr(LocalStoreException(kOcupado));
        default:
            return error;
        }
    } catch (...) {
        return error;
    }
}

LocalDb::LocalDb(QString path, std::unique_ptr<Worker> worker)
    : _path(std::move(path)), _worker(std::move(worker)) {}

LocalDb::~LocalDb() = default;

void LocalDb::post(std::function<void()> job) {
    _worker->post(std::move(job));
}

SQLite::Database& LocalDb::database() {
    if (!_worker->database) {
        throw std::logic_error("La base de datos local no está abierta.");
    }
    return *_worker->database;
}

QCoro::Task<std::unique_ptr<LocalDb>> LocalDb::open(QString folder) {
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    const QString path = QDir(folder).filePath(QString::fromLatin1(kFileName));
    makePrivate(folder, path);
    std::unique_ptr<LocalDb> db(new LocalDb(path, std::make_unique<Worker>()));
    Worker* worker = db->_worker.get();
    const std::string file = QDir::toNativeSeparators(path).toStdString();
    auto opened = db->call([worker, file] {
        // Only the worker thread touches the connection, so SQLite's own mutex is not needed.
        auto connection = std::make_unique<SQLite::Database>(
            file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
        harden(*connection);
        configure(*connection);
        SQLite::Transaction tx(*connection);
        const int stored = connection->execAndGet("PRAGMA user_version").getInt();
        // Checked before any step runs, so that nothing of a foreign schema (a trigger, a view)
        // gets the chance to run. A later version's store is marked 7 once it has been opened, so a
        // store of 7 may hold what that version added.
        const bool fits = stored >= kSchemaVersion ? holdsCurrentSchema(*connection, esquema::currentSchema())
                                                   : describeSchema(*connection) == expectedSchema(stored);
        if (!fits) {
            throw SchemaMismatchError();
        }
        if (stored == 0) {
            createVersion1(*connection);
        }
        if (stored < kSchemaVersion) {
            upgrade(*connection, stored == 0 ? 1 : stored);
        }
        if (stored != kSchemaVersion) {
            connection->exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
        }
        addReadIndexes(*connection);
        tx.commit();
        worker->database = std::move(connection);
    });
    // Awaited as a named future: g++ 12 destroys lambda temporaries of a co_await expression twice.
    try {
        co_await opened;
    } catch (const SQLite::Exception& e) {
        throw LocalStoreException(openFailure(e));
    }
    co_return db;
}

std::string LocalDb::whyUnreadable(const SQLite::Exception& e) {
    return openFailure(e);
}

void LocalDb::createVersion1(SQLite::Database& db) {
    db.exec(esquema::kCreateVersion1);
}

void LocalDb::upgrade(SQLite::Database& db, int storedVersion) {
    applySteps(db, storedVersion, kSchemaVersion);
}

std::optional<std::string> LocalDb::getMetaIn(SQLite::Database& db, const std::string& key) {
    SQLite::Statement q(db, "SELECT value FROM meta WHERE key = ?");
    q.bind(1, key);
    if (!q.executeStep() || q.getColumn(0).isNull()) {
        return std::nullopt;
    }
    return q.getColumn(0).getString();
}

void LocalDb::setMetaIn(SQLite::Database& db, const std::string& key, const std::string& value) {
    SQLite::Statement q(db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
    q.bind(1, key);
    q.bind(2, value);
    q.exec();
}

void LocalDb::clearAllIn(SQLite::Database& db) {
    // The prefix is compared as text, so the underscore is literal and not a LIKE wildcard.
    SQLite::Statement meta(db, "DELETE FROM meta WHERE key NOT IN (?, ?) AND substr(key, 1, length(?)) <> ?");
    meta.bind(1, std::string("tema"));
    meta.bind(2, std::string("miles"));
    meta.bind(3, std::string("tutorial_"));
    meta.bind(4, std::string("tutorial_"));
    meta.exec();
    for (const char* table :
         {"rutas", "clientes", "creditos", "cuotas", "pagos", "ajustes", "gastos", "outbox"}) {
        db.exec(std::string("DELETE FROM ") + table);
    }
}

QCoro::Task<std::optional<std::string>> LocalDb::getMeta(std::string key) {
    auto value = run([key](SQLite::Database& db) { return getMetaIn(db, key); });
    co_return co_await value;
}

QCoro::Task<void> LocalDb::setMeta(std::string key, std::string value) {
    auto done = run([key, value](SQLite::Database& db) { setMetaIn(db, key, value); });
    co_await done;
}

QCoro::Task<void> LocalDb::clearAll() {
    auto done = transaction([](SQLite::Database& db) { clearAllIn(db); });
    co_await done;
}

} // namespace tamarel
