/*
 * Tests an updater that reads a JSON manifest, downloads a newer installer over https, checks its
 * SHA-256 against the published digest and keeps it with a recorded digest so a later start can
 * install it. ActualizadorCarpeta runs each test against a temporary updates folder and a fake
 * process launcher that records starts and exits instead of running anything. ActualizadorRed adds
 * a local fake server, plus a network manager that rewrites the installer's https address to that
 * server. Two bare TCP servers stand in for a download that stalls and one that sends no length.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <qcorotask.h>

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>

#include "data/updates/actualizador.h"
#include "platform/platform.h"
#include "servidor_local/servidor_local.h"
#include "support/async_test.h"
#include "support/fake_sync_routes.h"

using namespace tamarel;
using namespace tamarel::test;
using nlohmann::ordered_json;

namespace {

// 64 lower-case hex characters: a well-formed digest that matches no content used here.
const QString kSha(64, u'a');

// The error text when the task raised, none when it completed.
std::optional<std::string> fallo(QCoro::Task<> tarea) {
    // Wraps the task in a coroutine that catches its exception, so runTask returns the message
    // instead of letting it escape into the test.
    return test::runTask([](QCoro::Task<> t) -> QCoro::Task<std::optional<std::string>> {
        try {
            co_await t;
        } catch (const std::exception& e) {
            co_return e.what();
        }
        co_return std::nullopt;
    }(std::move(tarea)));
}

// One row of the comparison table: a compared with b should give esperado (1, 0 or -1).
struct Comparacion {
    const char* a;
    const char* b;
    int esperado;
};

class CompararVersiones : public testing::TestWithParam<Comparacion> {};

// Each row is also checked reversed, so the comparison must be antisymmetric: "1.2.10" against
// "1.2.9" gives 1 and "1.2.9" against "1.2.10" gives -1.
TEST_P(CompararVersiones, ReadsTheFirstThreeNumericParts) {
    const auto& c = GetParam();
    EXPECT_EQ(compararVersiones(c.a, c.b), c.esperado) << c.a << " vs " << c.b;
    EXPECT_EQ(compararVersiones(c.b, c.a), -c.esperado) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(Tabla, CompararVersiones,
                         testing::Values(Comparacion{"1.2.10", "1.2.9", 1},
                                         Comparacion{"1.3.0+5", "1.3.0", 0}, Comparacion{"2.0", "1.9.9", 1},
                                         Comparacion{"1.2.22+25", "1.2.22", 0},
                                         Comparacion{"1.2", "1.2.0", 0}, Comparacion{"1.2.3.9", "1.2.3", 0},
                                         Comparacion{"1.x.3", "1.0.3", 0}, Comparacion{"", "0.0.0", 0},
                                         Comparacion{"1.2.23", "1.2.22+99", 1},
                                         Comparacion{"10.0.0", "9.99.99", 1}));

// Builds a manifest entry holding only the three required keys, with no size.
ordered_json entrada(std::string version, std::string url, std::string sha) {
    return {{"version", version}, {"url", url}, {"sha256", sha}};
}

// Without a "size" key, tamano stays empty. With one, it is read as a byte count.
TEST(VersionPublicada, AcceptsAnHttpsEntryWithALowerCaseDigest) {
    const auto v =
        VersionPublicada::desdeJson(entrada("1.2.23", "https://example.com/T.exe", kSha.toStdString()));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->version, "1.2.23");
    EXPECT_EQ(v->url, QUrl("https://example.com/T.exe"));
    EXPECT_EQ(v->sha256, kSha);
    EXPECT_EQ(v->tamano, std::nullopt);

    auto conTamano = entrada("1.2.23", "https://example.com/T.exe", kSha.toStdString());
    conTamano["size"] = 48213504;
    EXPECT_EQ(VersionPublicada::desdeJson(conTamano)->tamano, std::optional<qint64>(48213504));

    // Any other text is a version, a build number or a label included.
    for (const char* otra : {"1.2.23+26", "1.2.23-beta", "2025.1 nocturna"}) {
        const auto conTexto =
            VersionPublicada::desdeJson(entrada(otra, "https://example.com/T.exe", kSha.toStdString()));
        ASSERT_TRUE(conTexto) << otra;
        EXPECT_EQ(conTexto->version, otra);
    }
}

// Each entry must be refused. These include a non-object, a non-https address, a digest that is
// upper-case, 63 or 65 characters long or holds a non-hex character, a version holding a
// separator, ".." or a newline, an empty, numeric or missing version, and a size that is zero,
// negative, text or fractional.
TEST(VersionPublicada, RefusesInvalidEntries) {
    const std::string sha = kSha.toStdString();
    const std::vector<ordered_json> invalidas = {
        ordered_json::array(),
        ordered_json("1.2.23"),
        entrada("1.2.23", "http://example.com/T.exe", sha),
        entrada("1.2.23", "ftp://example.com/T.exe", sha),
        entrada("1.2.23", "no es una dirección", sha),
        entrada("1.2.23", "https://example.com/T.exe", std::string(64, 'A')),
        entrada("1.2.23", "https://example.com/T.exe", std::string(63, 'a')),
        entrada("1.2.23", "https://example.com/T.exe", std::string(65, 'a')),
        entrada("1.2.23", "https://example.com/T.exe", std::string(63, 'a') + "g"),
        // The version names a file inside the updates folder.
        entrada("../../evil", "https://example.com/T.exe", sha),
        entrada("1.2.23/../../x", "https://example.com/T.exe", sha),
        entrada("1.2.23/x", "https://example.com/T.exe", sha),
        entrada("1.2.23\\x", "https://example.com/T.exe", sha),
        entrada("1.2.23+..", "https://example.com/T.exe", sha),
        entrada("C:1.2.23", "https://example.com/T.exe", sha),
        entrada("1.2.23\n", "https://example.com/T.exe", sha),
        entrada("", "https://example.com/T.exe", sha),
        {{"version", 123}, {"url", "https://example.com/T.exe"}, {"sha256", sha}},
        {{"url", "https://example.com/T.exe"}, {"sha256", sha}},
        // A stated size is a whole number of bytes.
        {{"version", "1.2.23"}, {"url", "https://example.com/T.exe"}, {"sha256", sha}, {"size", 0}},
        {{"version", "1.2.23"}, {"url", "https://example.com/T.exe"}, {"sha256", sha}, {"size", -5}},
        {{"version", "1.2.23"}, {"url", "https://example.com/T.exe"}, {"sha256", sha}, {"size", "100"}},
        {{"version", "1.2.23"}, {"url", "https://example.com/T.exe"}, {"sha256", sha}, {"size", 1.5}},
    };
    for (const auto& v : invalidas)
        EXPECT_FALSE(VersionPublicada::desdeJson(v)) << v.dump();
}

// Stands in for the platform process control, so installing records calls rather than starting a
// program or ending the test run.
class LanzadorFalso : public platform::ProcessControl {
public:
    // Owned by the fixture. iniciados collects every started path, argumentos holds only the last
    // argument list, salidas collects exit codes, and puedeIniciar set to false makes every start
    // fail.
    struct Registro {
        QStringList iniciados;
        QStringList argumentos;
        QList<int> salidas;
        bool puedeIniciar = true;
    };
    explicit LanzadorFalso(Registro* r) : _r(r) {}
    bool startProgram(QString path, QStringList arguments) override {
        if (!_r->puedeIniciar)
            return false;
        _r->iniciados.append(path);
        _r->argumentos = arguments;
        return true;
    }
    // Records the code instead of exiting, so the test can go on to check state after instalar.
    void exitProgram(int code) override { _r->salidas.append(code); }

private:
    Registro* _r;
};

class ActualizadorCarpeta : public testing::Test {
protected:
    // The fake launcher keeps a pointer to registro, which lives as long as the fixture. TearDown
    // restores the platform defaults before registro is destroyed.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        carpeta = dir.filePath("actualizaciones");
        QDir().mkpath(carpeta);
        platform::installProcessControl(std::make_unique<LanzadorFalso>(&registro));
    }
    void TearDown() override { platform::resetToDefaults(); }

    // Writes an installer and, when asked, the digest recorded at its download.
    QString escribir(const QString& nombre, const QByteArray& contenido = "instalador",
                     bool conHuella = true) {
        // The digest is written as lower-case hex in a sibling file named after the installer plus
        // ".sha256", the form cargarPendiente expects to find.
        const QString ruta = QDir(carpeta).filePath(nombre);
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenido);
        f.close();
        if (conHuella) {
            QFile h(ruta + ".sha256");
            EXPECT_TRUE(h.open(QIODevice::WriteOnly));
            h.write(QCryptographicHash::hash(contenido, QCryptographicHash::Sha256).toHex());
        }
        return ruta;
    }
    // Sorted by name, so comparisons against a fixed list don't depend on directory order.
    QStringList archivos() const { return QDir(carpeta).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    QString carpeta;
    LanzadorFalso::Registro registro;
};

// With version 1.2.22 running, only Tamarel-1.2.23.exe survives. The older and equal installers,
// the .part file, the lower-case name, the one that reads as 1.2.0, the one with an empty version
// and the unrelated text file are all removed.
TEST_F(ActualizadorCarpeta, CargarPendienteKeepsOnlyNewerInstallers) {
    escribir("Tamarel-1.2.23.exe");
    escribir("Tamarel-1.2.22.exe");
    escribir("Tamarel-1.2.21.exe");
    escribir("Tamarel-1.2.24.exe.part", "x", false);
    escribir("tamarel-1.2.25.exe");
    escribir("Tamarel-1.2.exe");
    escribir("Tamarel-.exe");
    escribir("otro.txt", "x", false);
    // The manifest address points at port 1 and is never served, so the result comes from the
    // folder alone.
    Actualizador a(QUrl("https://127.0.0.1:1/version.json"), carpeta, "1.2.22");
    QSignalSpy avisos(&a, &Actualizador::changed);
    test::runTask(a.cargarPendiente());
    EXPECT_EQ(a.estado(), EstadoActualizacion::lista);
    EXPECT_EQ(a.nueva(), "1.2.23");
    EXPECT_EQ(a.instalador(), QDir(carpeta).filePath("Tamarel-1.2.23.exe"));
    // Loading a pending installer emits changed exactly once.
    EXPECT_EQ(avisos.count(), 1);
    EXPECT_EQ(archivos(), QStringList({"Tamarel-1.2.23.exe", "Tamarel-1.2.23.exe.sha256"}));
}

// An installer whose .sha256 record is missing is deleted rather than offered.
TEST_F(ActualizadorCarpeta, CargarPendienteDropsAnInstallerWithoutARecordedDigest) {
    escribir("Tamarel-1.2.23.exe", "instalador", false);
    Actualizador a(QUrl("https://127.0.0.1:1/version.json"), carpeta, "1.2.22");
    test::runTask(a.cargarPendiente());
    EXPECT_EQ(a.estado(), EstadoActualizacion::alDia);
    EXPECT_TRUE(archivos().isEmpty());
}

// instalar starts the verified installer with silent-install flags, asks the process to exit with
// code 0, and leaves the state at instalando.
TEST_F(ActualizadorCarpeta, InstalarStartsTheVerifiedFileSilentlyAndExits) {
    const QString ruta = escribir("Tamarel-1.2.23.exe");
    Actualizador a(QUrl("https://127.0.0.1:1/version.json"), carpeta, "1.2.22");
    test::runTask(a.cargarPendiente());
    test::runTask(a.instalar());
    EXPECT_EQ(registro.iniciados, QStringList{ruta});
    EXPECT_EQ(registro.argumentos,
              QStringList({"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", "/SP-"}));
    EXPECT_EQ(registro.salidas, QList<int>{0});
    EXPECT_EQ(a.estado(), EstadoActualizacion::instalando);
}

// With nothing ready, instalar starts nothing, emits nothing and leaves the state at alDia.
TEST_F(ActualizadorCarpeta, InstalarWithNothingReadyDoesNothing) {
    Actualizador a(QUrl("https://127.0.0.1:1/version.json"), carpeta, "1.2.22");
    QSignalSpy avisos(&a, &Actualizador::changed);
    test::runTask(a.instalar());
    EXPECT_TRUE(registro.iniciados.isEmpty());
    EXPECT_TRUE(registro.salidas.isEmpty());
    EXPECT_EQ(avisos.count(), 0);
    EXPECT_EQ(a.estado(), EstadoActualizacion::alDia);
}

// A failed start raises the given message and puts the state back to lista, so the user can try
// again. No exit is requested.
TEST_F(ActualizadorCarpeta, InstalarThatCannotStartReturnsToReadyAndRaises) {
    escribir("Tamarel-1.2.23.exe");
    registro.puedeIniciar = false;
    Actualizador a(QUrl("https://127.0.0.1:1/version.json"), carpeta, "1.2.22");
    test::runTask(a.cargarPendiente());
    EXPECT_EQ(fallo(a.instalar()), "No se pudo iniciar el instalador.");
    EXPECT_EQ(a.estado(), EstadoActualizacion::lista);
    EXPECT_TRUE(registro.salidas.isEmpty());
}

// The digest is checked again at install time. Appending bytes after cargarPendiente makes
// instalar raise, delete both files and end in error without starting anything.
TEST_F(ActualizadorCarpeta, InstalarRefusesAFileChangedAfterItWasVerified) {
    const QString ruta = escribir("Tamarel-1.2.23.exe");
    Actualizador a(QUrl("https://127.0.0.1:1/version.json"), carpeta, "1.2.22");
    test::runTask(a.cargarPendiente());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("otro código");
    f.close();
    EXPECT_EQ(fallo(a.instalar()), "El archivo descargado no coincide con la huella publicada.");
    EXPECT_TRUE(registro.iniciados.isEmpty());
    EXPECT_TRUE(registro.salidas.isEmpty());
    EXPECT_TRUE(archivos().isEmpty());
    EXPECT_EQ(a.estado(), EstadoActualizacion::error);
}

// Sends the installer's https address to the fake server, which speaks plain http on loopback.
class HaciaServidorFalso : public QNetworkAccessManager {
public:
    explicit HaciaServidorFalso(int puerto) : _puerto(puerto) {}

protected:
    // Only requests to the host descargas.test over https are rewritten to plain http on the fake
    // server's port. Any other address, such as the manifest's, passes through unchanged.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        QNetworkRequest r(request);
        QUrl url = request.url();
        if (url.scheme() == "https" && url.host() == "descargas.test") {
            url.setScheme("http");
            url.setHost("127.0.0.1");
            url.setPort(_puerto);
            r.setUrl(url);
        }
        return QNetworkAccessManager::createRequest(op, r, data);
    }

private:
    int _puerto;
};

class ActualizadorRed : public ActualizadorCarpeta {
protected:
    void SetUp() override {
        ActualizadorCarpeta::SetUp();
        serveFile(server, "/Tamarel-1.2.23.exe", kContenido);
    }
    // An empty manifest address defaults to the fake server's version.json.
    std::unique_ptr<Actualizador> crear(QUrl manifiesto = {}, QString actual = "1.2.22") {
        if (manifiesto.isEmpty())
            manifiesto = QUrl(server.baseUrlQ() + "/version.json");
        auto a = std::make_unique<Actualizador>(manifiesto, carpeta, actual,
                                                new HaciaServidorFalso(server.port()));
        // A short header deadline lets the delayed-headers case below, which waits 1500 ms, time
        // out quickly.
        a->limiteCabeceras = std::chrono::milliseconds(300);
        return a;
    }
    // The manifest has an empty "mac" entry beside "windows", so only the windows entry is read
    // for this platform.
    void publicar(const std::string& version, const std::string& sha,
                  const std::string& url = "https://descargas.test/Tamarel-1.2.23.exe") {
        serveManifest(server,
                      {{"mac", {}}, {"windows", {{"version", version}, {"url", url}, {"sha256", sha}}}});
    }
    // What revisar printed on the console.
    std::string revisarImprimiendo(Actualizador& a) {
        testing::internal::CaptureStdout();
        test::runTask(a.revisar());
        return testing::internal::GetCapturedStdout();
    }

    // 200000 'x' bytes plus "fin", 200003 bytes in all. The size cases below rely on this count.
    static inline const std::string kContenido = std::string(200000, 'x') + "fin";
    // Lower-case hex SHA-256 of kContenido: the digest a manifest must publish for the download to
    // verify.
    const std::string kHuella =
        QCryptographicHash::hash(QByteArray::fromStdString(kContenido), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    // Declared after kHuella, so it is constructed last and destroyed first.
    FakeServer server;
};

// The published version and the version that is running.
struct Publicada {
    const char* version;
    const char* actual;
};

class ActualizadorRedVersion : public ActualizadorRed, public testing::WithParamInterface<Publicada> {};

// A successful check prints nothing. It moves through descargando and then lista, and keeps the
// installer named after the published version (build suffix included) beside its .sha256 record.
TEST_P(ActualizadorRedVersion, ANewerVersionIsDownloadedVerifiedAndKept) {
    const QString version = GetParam().version;
    const QString actual = GetParam().actual;
    publicar(GetParam().version, kHuella);
    auto a = crear({}, actual);
    std::vector<EstadoActualizacion> vistos;
    QObject::connect(a.get(), &Actualizador::changed, [&] { vistos.push_back(a->estado()); });
    EXPECT_EQ(revisarImprimiendo(*a), "");
    EXPECT_EQ(a->estado(), EstadoActualizacion::lista);
    EXPECT_EQ(a->nueva(), version);
    const QString nombre = "Tamarel-" + version + ".exe";
    const QString ruta = QDir(carpeta).filePath(nombre);
    EXPECT_EQ(a->instalador(), ruta);
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), kContenido);
    EXPECT_EQ(archivos(), QStringList({nombre, nombre + ".sha256"}));
    EXPECT_EQ(vistos, (std::vector{EstadoActualizacion::descargando, EstadoActualizacion::lista}));

    // The same version again downloads nothing.
    test::runTask(a->revisar());
    // The second revisar finds the installer already kept and does not fetch it again, so the
    // server sees one GET.
    EXPECT_EQ(server.count("GET", "/Tamarel-1.2.23.exe"), 1);
    EXPECT_EQ(a->estado(), EstadoActualizacion::lista);

    // A later start finds it and may install it.
    Actualizador otra(QUrl("https://127.0.0.1:1/version.json"), carpeta, actual);
    // A fresh Actualizador with the same running version picks up the kept installer from the
    // folder and can start it.
    test::runTask(otra.cargarPendiente());
    EXPECT_EQ(otra.estado(), EstadoActualizacion::lista);
    EXPECT_EQ(otra.nueva(), version);
    test::runTask(otra.instalar());
    EXPECT_EQ(registro.iniciados, QStringList{ruta});
}

// The build number is the form of the program's own version.
INSTANTIATE_TEST_SUITE_P(Versiones, ActualizadorRedVersion,
                         testing::Values(Publicada{"1.2.23", "1.2.22"}, Publicada{"1.2.23+26", "1.2.22+25"}));

// The download completes, but a published digest of 64 'b' characters does not match it. The error
// is printed, no installer is offered, and neither the file nor a partial is left.
TEST_F(ActualizadorRed, ADigestMismatchLeavesNoFile) {
    publicar("1.2.23", std::string(64, 'b'));
    auto a = crear();
    EXPECT_EQ(revisarImprimiendo(*a),
              "Actualizador: El archivo descargado no coincide con la huella publicada.\n");
    EXPECT_EQ(a->estado(), EstadoActualizacion::error);
    EXPECT_FALSE(a->instalador());
    EXPECT_TRUE(archivos().isEmpty());
}

TEST_F(ActualizadorRed, NoConnectionStaysUpToDateAndPrintsNothing) {
    // A server is created and destroyed only to borrow a port that nothing is listening on once
    // the scope ends.
    int libre = 0;
    {
        FakeServer apagado;
        libre = apagado.port();
    }
    // Plain http to loopback is accepted. A refused connection counts as being offline: nothing is
    // printed and the state stays alDia.
    auto a = crear(QUrl(QString("http://127.0.0.1:%1/version.json").arg(libre)));
    EXPECT_EQ(revisarImprimiendo(*a), "");
    EXPECT_EQ(a->estado(), EstadoActualizacion::alDia);
    EXPECT_FALSE(a->revisando());
}

// An unserved manifest gives a 404 error. A well-formed manifest whose windows entry is invalid or
// not newer is silent and ends in alDia: 1.2.22+30 equals the running 1.2.22 once the build suffix
// is ignored, and 1.2.21 is older.
TEST_F(ActualizadorRed, NothingNewerOrAnInvalidEntryEndsAnError) {
    auto a = crear();
    EXPECT_EQ(revisarImprimiendo(*a), "Actualizador: version.json: 404\n");
    EXPECT_EQ(a->estado(), EstadoActualizacion::error);
    for (const auto& [version, url, sha] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"1.2.23", "http://descargas.test/Tamarel-1.2.23.exe", kHuella},
             {"1.2.23", "https://descargas.test/Tamarel-1.2.23.exe", std::string(63, 'a')},
             {"../1.2.23", "https://descargas.test/Tamarel-1.2.23.exe", kHuella},
             {"1.2.22+30", "https://descargas.test/Tamarel-1.2.23.exe", kHuella},
             {"1.2.21", "https://descargas.test/Tamarel-1.2.23.exe", kHuella}}) {
        // Starting each round from error shows that the alDia after it comes from the published
        // entry and is not carried over from the previous round.
        test::runTask(a->revisar()); // back to an error first
        publicar(version, sha, url);
        EXPECT_EQ(revisarImprimiendo(*a), "") << version << " " << url;
        EXPECT_EQ(a->estado(), EstadoActualizacion::alDia) << version << " " << url;
        // Swapping in an empty-array manifest sets up the next round's return to error.
        serveManifest(server, ordered_json::array());
    }
    EXPECT_EQ(server.count("GET", "/Tamarel-1.2.23.exe"), 0);
    EXPECT_TRUE(archivos().isEmpty());
}

// Headers arriving after the 300 ms limit and a dropped connection are treated as offline: alDia,
// nothing printed. A 500 status is an error and is printed. In all three cases no installer is
// kept.
TEST_F(ActualizadorRed, SlowOrFailedDownloads) {
    struct Caso {
        const char* nombre;
        ScriptedReply respuesta;
        EstadoActualizacion estado;
        std::string consola;
    };
    const std::vector<Caso> casos = {
        {"cabeceras tardías", ScriptedReply::delayed(std::chrono::milliseconds(1500)),
         EstadoActualizacion::alDia, ""},
        {"conexión cortada", ScriptedReply::dropped(), EstadoActualizacion::alDia, ""},
        {"estado 500", ScriptedReply::error(500, "x", "y"), EstadoActualizacion::error,
         "Actualizador: Descarga: 500\n"},
    };
    publicar("1.2.23", kHuella);
    // A new Actualizador each round, so one round's state cannot affect the next.
    for (const Caso& c : casos) {
        auto a = crear();
        server.script("GET", "/Tamarel-1.2.23.exe", c.respuesta);
        EXPECT_EQ(revisarImprimiendo(*a), c.consola) << c.nombre;
        EXPECT_EQ(a->estado(), c.estado) << c.nombre;
        EXPECT_FALSE(a->instalador()) << c.nombre;
        EXPECT_FALSE(archivos().contains("Tamarel-1.2.23.exe")) << c.nombre;
    }
}

// Sends the status, the headers and the first bytes of the installer, then goes quiet.
class ServidorCallado : public QTcpServer {
public:
    // Replies to every chunk a client sends. It announces 100000 bytes but writes only a few, then
    // leaves the connection open without closing it.
    ServidorCallado() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Length: 100000\r\n\r\nprimeros bytes");
                });
            }
        });
    }
};

// The stream goes quiet after its first bytes, and limiteBloque ends the download after 300 ms
// without new data. This outcome is silent and leaves the state at alDia.
TEST_F(ActualizadorRed, AStalledDownloadEndsSilentlyAndKeepsNoInstaller) {
    ServidorCallado callado;
    publicar("1.2.23", kHuella);
    auto a = std::make_unique<Actualizador>(QUrl(server.baseUrlQ() + "/version.json"), carpeta, "1.2.22",
                                            new HaciaServidorFalso(callado.serverPort()));
    // Bounds the wait between data chunks, not the whole download.
    a->limiteBloque = std::chrono::milliseconds(300);
    EXPECT_EQ(revisarImprimiendo(*a), "");
    EXPECT_EQ(a->estado(), EstadoActualizacion::alDia);
    EXPECT_FALSE(a->instalador());
    // The partial file waits for the next clean-up.
    EXPECT_EQ(archivos(), QStringList{"Tamarel-1.2.23.exe.part"});
}

// The manifest answer is held back 200 ms so the first check is still running when the second
// starts.
TEST_F(ActualizadorRed, OneCheckAtATime) {
    publicar("1.2.23", kHuella);
    server.delay("GET", "/version.json", std::chrono::milliseconds(200));
    auto a = crear();
    QCoro::Task<> primera = a->revisar();
    EXPECT_TRUE(a->revisando());
    // The second revisar returns while the first is in progress, without asking for the manifest
    // again. The server count of 1 confirms this.
    test::runTask(a->revisar());
    test::runTask(std::move(primera));
    EXPECT_EQ(server.count("GET", "/version.json"), 1);
    EXPECT_EQ(a->estado(), EstadoActualizacion::lista);
}

} // namespace

// Qt networking, timers and QSignalSpy need a QCoreApplication. It is created before any test
// runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

TEST_F(ActualizadorCarpeta, TheUpdatesFolderIsTheUsersAlone) {
    // With the process mask cleared, the folder's mode comes only from what the updater itself
    // sets when it creates the folder.
    const mode_t previa = ::umask(0);
    const QString nueva = dir.filePath("otra/actualizaciones");
    Actualizador a(QUrl("https://127.0.0.1:1/version.json"), nueva, "1.2.22");
    test::runTask(a.cargarPendiente());
    ::umask(previa);
    // The mask is restored before the assertion, so a failure cannot leave it cleared for later
    // tests.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(nueva).constData(), &info), 0);
    // Only the owner may read, write or enter the folder: 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The manifest has 5000 characters of padding, past the 4096-byte limit set below. Reading it
// fails with a printed error, and the installer is never requested.
TEST_F(ActualizadorRed, AManifestPastItsLimitIsAnErrorAndDownloadsNothing) {
    serveManifest(server, {{"relleno", std::string(5000, 'x')},
                           {"windows",
                            {{"version", "1.2.23"},
                             {"url", "https://descargas.test/Tamarel-1.2.23.exe"},
                             {"sha256", kHuella}}}});
    auto a = crear();
    a->maxManifiesto = 4096;
    EXPECT_EQ(revisarImprimiendo(*a), "Actualizador: version.json: supera el tamaño permitido\n");
    EXPECT_EQ(a->estado(), EstadoActualizacion::error);
    EXPECT_EQ(server.count("GET", "/Tamarel-1.2.23.exe"), 0);
}

// Plain http to a machine other than loopback is refused before any request is made. The check
// ends in error with the address printed, and revisando is false again afterwards.
TEST_F(ActualizadorRed, AManifestAddressInTheClearToAnotherMachineIsNeverAsked) {
    auto a = crear(QUrl("http://192.168.1.20:8787/version.json"));
    EXPECT_EQ(
        revisarImprimiendo(*a),
        "Actualizador: version.json: la dirección no es segura (http://192.168.1.20:8787/version.json)\n");
    EXPECT_EQ(a->estado(), EstadoActualizacion::error);
    EXPECT_FALSE(a->revisando());
}

// Answers 200 with `bytes` and no length, then closes: the size is known only while it arrives.
class ServidorSinLargo : public QTcpServer {
public:
    // Sends no Content-Length and closes after the body, so the client learns the size only as
    // bytes arrive.
    explicit ServidorSinLargo(QByteArray bytes) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this, bytes] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s, bytes] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             "Connection: close\r\n\r\n");
                    s->write(bytes);
                    s->disconnectFromHost();
                });
            }
        });
    }
};

// Each case must fail with the same message and leave nothing, not even a .part file. In the
// maximum cases, 200003 bytes exceed maxInstalador of 100000. In the stated-size cases, they
// exceed the declared 200002 by one byte, even though 1000000 is allowed.
TEST_F(ActualizadorRed, AnInstallerPastItsLimitOrItsStatedSizeIsRefusedAndRemoved) {
    struct Caso {
        const char* nombre;
        bool conLargo;                   // the server announces the length
        std::optional<qint64> declarado; // "size" of the manifest
        qint64 maximo;
    };
    // The installer has 200003 bytes.
    const Caso casos[] = {
        {"past the maximum, announced", true, std::nullopt, 100000},
        {"past the maximum, streamed", false, std::nullopt, 100000},
        {"past the stated size, announced", true, 200002, 1000000},
        {"past the stated size, streamed", false, 200002, 1000000},
    };
    // This server answers every installer request in the streamed cases.
    ServidorSinLargo sinLargo(QByteArray::fromStdString(kContenido));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ordered_json windows = {
            {"version", "1.2.23"}, {"url", "https://descargas.test/Tamarel-1.2.23.exe"}, {"sha256", kHuella}};
        if (c.declarado)
            windows["size"] = *c.declarado;
        serveManifest(server, {{"windows", windows}});
        // Announced cases go through the fake server, which sends a length. Streamed cases go
        // through sinLargo, which sends none.
        auto a = c.conLargo ? crear()
                            : std::make_unique<Actualizador>(QUrl(server.baseUrlQ() + "/version.json"),
                                                             carpeta, "1.2.22",
                                                             new HaciaServidorFalso(sinLargo.serverPort()));
        a->maxInstalador = c.maximo;
        EXPECT_EQ(revisarImprimiendo(*a), "Actualizador: Descarga: supera el tamaño permitido\n");
        EXPECT_EQ(a->estado(), EstadoActualizacion::error);
        EXPECT_FALSE(a->instalador());
        EXPECT_TRUE(archivos().isEmpty()) << archivos().join(",").toStdString();
    }

    // Exactly the stated size is accepted.
    serveManifest(server, {{"windows",
                            {{"version", "1.2.23"},
                             {"url", "https://descargas.test/Tamarel-1.2.23.exe"},
                             {"sha256", kHuella},
                             {"size", 200003}}}});
    // With size 200003 and the default maximum, the download verifies and the installer is ready.
    auto a = crear();
    EXPECT_EQ(revisarImprimiendo(*a), "");
    EXPECT_EQ(a->estado(), EstadoActualizacion::lista);
}

} // namespace
