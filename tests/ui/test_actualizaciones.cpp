// What the user sees of the updater: the start-up decision, the version row, the watcher's dialog
// and the update page.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>

#include "data/store/local_db.h"
#include "data/updates/actualizador.h"
#include "platform/platform.h"
#include "support/async_test.h"
#include "ui/actualizaciones.h"
#include "ui/cobro_fixture.h"
#include "ui/kit/overlays.h"
#include "ui/version_tile.h"

namespace tamarel::test {
namespace {

// Tests what the user sees of the updater. Lanzamientos records what LanzadorFalso, installed as
// the platform's process control, is asked to do: each start attempt, the paths started and the
// exit codes, with puedeIniciar making starts fail. dejarInstalador writes a fake installer and
// its .sha256 digest into the updates folder, where an Actualizador picks it up through
// cargarPendiente(). The parameterized suite checks instalarAlArrancar against the meta key
// "actualizacion_intento". The fixture tests wrap a Navigator in VigilaActualizaciones, or show
// ActualizandoScreen or VersionTile, and click through their buttons.
struct Lanzamientos {
    QStringList iniciados;
    int intentos = 0;
    QList<int> salidas;
    bool puedeIniciar = true;
};

class LanzadorFalso : public platform::ProcessControl {
public:
    // Keeps a pointer it does not own; the fixture's Lanzamientos outlives the fake, which is
    // dropped in TearDown.
    explicit LanzadorFalso(Lanzamientos* l) : _l(l) {}
    bool startProgram(QString path, QStringList) override {
        // Counts every attempt, refused or not; a refused one records no path and reports failure.
        ++_l->intentos;
        if (!_l->puedeIniciar)
            return false;
        _l->iniciados.append(path);
        return true;
    }
    // Records the code instead of ending the process, so the test keeps running after an install
    // starts.
    void exitProgram(int code) override { _l->salidas.append(code); }

private:
    Lanzamientos* _l;
};

// An installer as a finished download leaves it: the file and its recorded digest.
QString dejarInstalador(const QString& carpeta, const QString& version) {
    QDir().mkpath(carpeta);
    const QString ruta =
        QDir(carpeta).filePath(QStringLiteral("Tamarel-") + version + QStringLiteral(".exe"));
    // The content names the version, so every version gets its own digest.
    const QByteArray contenido = "instalador " + version.toUtf8();
    QFile f(ruta);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenido);
    f.close();
    QFile h(ruta + QStringLiteral(".sha256"));
    EXPECT_TRUE(h.open(QIODevice::WriteOnly));
    // Hex SHA-256 of exactly these bytes; appending to the file afterwards breaks the match.
    h.write(QCryptographicHash::hash(contenido, QCryptographicHash::Sha256).toHex());
    return ruta;
}

// The manifest URL given to every Actualizador here; the tests rely only on installers left in the
// folder.
constexpr const char* kSinManifiesto = "http://127.0.0.1:1/version.json";

// ---- The start-up decision

struct Arranque {
    const char* caso;
    const char* instalador; // version left in the folder, or null
    const char* intento;    // meta "actualizacion_intento" before, or null
    bool abre;              // the update page stands in front
    // Expected meta value after the call; null means the key must be absent.
    const char* intentoDespues;
};

class DecisionAlArrancar : public ::testing::TestWithParam<Arranque> {};

TEST_P(DecisionAlArrancar, CadaVersionSeIntentaUnaVez) {
    const Arranque& c = GetParam();
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("actualizaciones"));
    QDir().mkpath(carpeta);
    if (c.instalador)
        dejarInstalador(carpeta, QString::fromLatin1(c.instalador));
    auto db = runTask(LocalDb::open(dir.path()));
    if (c.intento)
        runTask(db->setMeta("actualizacion_intento", c.intento));
    // The running version is 1.2.22 in every case.
    Actualizador a(QUrl(QString::fromLatin1(kSinManifiesto)), carpeta, QStringLiteral("1.2.22"));
    // The result says whether the update page should open at start-up.
    EXPECT_EQ(runTask(instalarAlArrancar(a, *db)), c.abre) << c.caso;
    const auto despues = runTask(db->getMeta("actualizacion_intento"));
    if (c.intentoDespues)
        EXPECT_EQ(despues, std::optional<std::string>(c.intentoDespues)) << c.caso;
    else
        EXPECT_FALSE(despues.has_value()) << c.caso;
}

// Worked cases: 1.2.23 never tried opens and records 1.2.23; tried once it does not open again;
// 1.2.24 over a tried 1.2.23 opens and records 1.2.24; 1.2.22, no newer than the running one,
// neither opens nor records; with no installer an old attempt stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Casos, DecisionAlArrancar,
    ::testing::Values(Arranque{"sin instalador", nullptr, nullptr, false, nullptr},
                      Arranque{"sin instalador, intento viejo", nullptr, "1.2.20", false, "1.2.20"},
                      Arranque{"uno nuevo", "1.2.23", nullptr, true, "1.2.23"},
                      Arranque{"uno nuevo ya intentado", "1.2.23", "1.2.23", false, "1.2.23"},
                      Arranque{"otro más nuevo que el intentado", "1.2.24", "1.2.23", true, "1.2.24"},
                      Arranque{"uno que no es más nuevo", "1.2.22", nullptr, false, nullptr}));

// ---- The version row

TEST(VersionTile, SubtituloPorEstado) {
    using E = EstadoActualizacion;
    // v is the running version, n the new one.
    const std::optional<QString> v = QStringLiteral("1.2.22");
    const std::optional<QString> n = QStringLiteral("1.2.23");
    // An unknown running version shows an ellipsis in its place.
    EXPECT_EQ(VersionTile::subtitulo(std::nullopt, E::alDia, std::nullopt), "Versión … · se actualiza sola");
    EXPECT_EQ(VersionTile::subtitulo(v, E::alDia, std::nullopt), "Versión 1.2.22 · se actualiza sola");
    EXPECT_EQ(VersionTile::subtitulo(v, E::descargando, n), "Versión 1.2.22 · descargando la 1.2.23…");
    EXPECT_EQ(VersionTile::subtitulo(v, E::lista, n),
              "Versión 1.2.22 · la 1.2.23 está lista: toque para instalar");
    EXPECT_EQ(VersionTile::subtitulo(v, E::instalando, n), "Versión 1.2.22 · instalando la 1.2.23…");
    // The error text needs no new version.
    EXPECT_EQ(VersionTile::subtitulo(v, E::error, std::nullopt),
              "Versión 1.2.22 · no se pudo actualizar; toque para reintentar");
}

// ---- Screens

class ActualizacionesTest : public CobroTest {
protected:
    void SetUp() override {
        CobroTest::SetUp();
        // The updates folder sits in the fixture's temporary directory.
        carpeta = dir.filePath(QStringLiteral("actualizaciones"));
        // Installed before the updater is built, so every launch it asks for reaches the fake.
        platform::installProcessControl(std::make_unique<LanzadorFalso>(&lanzamientos));
        actualizador = std::make_unique<Actualizador>(QUrl(QString::fromLatin1(kSinManifiesto)), carpeta,
                                                      QStringLiteral("1.2.22"));
    }
    void TearDown() override {
        // The watcher window goes first, while the updater and the base fixture it uses still
        // exist.
        vigia.reset();
        platform::resetToDefaults();
        CobroTest::TearDown();
    }

    void listo(const QString& version = QStringLiteral("1.2.23")) {
        instalador = dejarInstalador(carpeta, version);
        // Loads the installer left in the folder; the state must then be lista.
        runTask(actualizador->cargarPendiente());
        ASSERT_EQ(actualizador->estado(), EstadoActualizacion::lista);
    }

    // A main window whose page stack is wrapped in the watcher.
    void vigilar() {
        // The fixture's window is hidden, and a new Navigator inside the watcher takes over as
        // nav.
        ventana->hide();
        vigia = std::make_unique<QWidget>();
        vigia->resize(420, 800);
        auto* col = new QVBoxLayout(vigia.get());
        col->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator;
        navegadorKey = nav;
        nav->resetTo(new Screen);
        col->addWidget(new VigilaActualizaciones(nav, actualizador.get()));
        vigia->show();
    }

    int dialogos() const {
        // Counts the open update dialogs by object name.
        return static_cast<int>(vigia->findChildren<QWidget*>(QStringLiteral("dialogoActualizacion")).size());
    }
    bool hayTexto(QWidget* raiz, const QString& texto) {
        // Waits until a visible label shows exactly this text.
        return esperarQue([raiz, texto] {
            for (QLabel* l : raiz->findChildren<QLabel*>())
                if (l->isVisible() && l->text() == texto)
                    return true;
            return false;
        });
    }
    QPushButton* boton(QWidget* raiz, const QString& texto) {
        // Waits for a visible button with exactly this text; null if none appears in time.
        QPushButton* encontrado = nullptr;
        esperarQue([&] {
            for (QPushButton* b : raiz->findChildren<QPushButton*>())
                if (b->isVisible() && b->text() == texto)
                    encontrado = b;
            return encontrado != nullptr;
        });
        return encontrado;
    }

    QString carpeta;
    QString instalador;
    Lanzamientos lanzamientos;
    std::unique_ptr<Actualizador> actualizador;
    std::unique_ptr<QWidget> vigia;
};

TEST_F(ActualizacionesTest, ElVigiaOfreceCadaVersionUnaVezPorCorrida) {
    listo();
    vigilar();
    ASSERT_TRUE(hayTexto(vigia.get(), "Versión 1.2.23 disponible"));
    EXPECT_TRUE(hayTexto(vigia.get(), textoActualizacionLista(true)));
    // Dismissing the dialog with "Más tarde" must keep it away for the rest of the run.
    boton(vigia.get(), "Más tarde")->click();
    ASSERT_TRUE(esperarQue([this] { return dialogos() == 0; }));
    // Reloading makes the updater announce a change again, yet no second dialog opens for the same
    // version.
    runTask(actualizador->cargarPendiente()); // another change of the updater
    vueltas(30);
    EXPECT_EQ(dialogos(), 0);
    EXPECT_EQ(actualizador->estado(), EstadoActualizacion::lista);
}

TEST_F(ActualizacionesTest, LaPromesaDeInstalarAlAbrirSigueLoQueHaraElArranque) {
    listo();
    // This version was already tried at a start: the next start will not try it again.
    esperar(s->db->setMeta("actualizacion_intento", "1.2.23"));
    vigilar();
    ASSERT_TRUE(hayTexto(vigia.get(), "Versión 1.2.23 disponible"));
    // So the dialog shows the text for the false case, which promises nothing about the next time;
    // the last check confirms the start-up decision agrees.
    EXPECT_TRUE(hayTexto(vigia.get(), textoActualizacionLista(false)));
    EXPECT_FALSE(textoActualizacionLista(false).contains(QStringLiteral("próxima vez")));
    EXPECT_FALSE(runTask(instalarAlArrancar(*actualizador, *s->db)));
}

TEST_F(ActualizacionesTest, ActualizarAhoraArrancaElInstalador) {
    listo();
    vigilar();
    boton(vigia.get(), "Actualizar ahora")->click();
    // Installing starts the installer and then ends the program with exit code 0.
    ASSERT_TRUE(esperarQue([this] { return !lanzamientos.salidas.isEmpty(); }));
    EXPECT_EQ(lanzamientos.iniciados, QStringList{instalador});
    EXPECT_EQ(lanzamientos.salidas, QList<int>{0});
}

TEST_F(ActualizacionesTest, ActualizarAhoraSinNadaListoLoDice) {
    listo();
    vigilar();
    QPushButton* ahora = boton(vigia.get(), "Actualizar ahora");
    ASSERT_NE(ahora, nullptr);
    // Meanwhile the file changed: the updater refuses it and has nothing ready any more.
    QFile f(instalador);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("x");
    f.close();
    // The changed file no longer matches its digest, so instalar throws and the updater leaves the
    // lista state.
    EXPECT_ANY_THROW(runTask(actualizador->instalar()));
    ASSERT_NE(actualizador->estado(), EstadoActualizacion::lista);
    // The button offered earlier is clicked after the file went bad.
    ahora->click();
    EXPECT_TRUE(hayTexto(vigia.get(), "La actualización ya no está lista para instalarse."));
    // The message is shown and no start is attempted.
    EXPECT_EQ(lanzamientos.intentos, 0);
}

TEST_F(ActualizacionesTest, LaPaginaDeActualizacionIntentaYOfreceSeguir) {
    listo();
    // Starts fail, so the page's attempt on opening ends in its error text.
    lanzamientos.puedeIniciar = false;
    auto* siguiente = new Screen;
    siguiente->setObjectName(QStringLiteral("siguiente"));
    nav->resetTo(new ActualizandoScreen(siguiente, actualizador.get()));
    ASSERT_TRUE(esperarQue([this] { return lanzamientos.intentos == 1; }));
    EXPECT_TRUE(hayTexto(ventana.get(), "Actualizando a la versión 1.2.23"));
    EXPECT_TRUE(
        hayTexto(ventana.get(), "No se pudo instalar la actualización: No se pudo iniciar el instalador."));
    // A failed start leaves the update ready, so it can be tried again.
    EXPECT_EQ(actualizador->estado(), EstadoActualizacion::lista);

    lanzamientos.puedeIniciar = true;
    // With starts allowed, the retry launches the installer and exits with 0.
    boton(ventana.get(), "Intentar de nuevo")->click();
    ASSERT_TRUE(esperarQue([this] { return lanzamientos.salidas == QList<int>{0}; }));
    EXPECT_EQ(lanzamientos.iniciados, QStringList{instalador});
}

TEST_F(ActualizacionesTest, SeguirSinActualizarMuestraLaPrimeraPagina) {
    listo();
    lanzamientos.puedeIniciar = false;
    auto* siguiente = new Screen;
    siguiente->setObjectName(QStringLiteral("siguiente"));
    nav->resetTo(new ActualizandoScreen(siguiente, actualizador.get()));
    ASSERT_TRUE(esperarQue([this] { return lanzamientos.intentos == 1; }));
    // Going on without updating replaces the page with the one passed in, alone on the stack.
    boton(ventana.get(), "Seguir sin actualizar")->click();
    EXPECT_EQ(nav->top(), siguiente);
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(ActualizacionesTest, LaFilaDeVersionInstalaLaListaYRevisaLaDemas) {
    auto* pagina = new Screen;
    auto* fila = new VersionTile(QStringLiteral("1.2.22"), actualizador.get());
    pagina->body()->addWidget(fila);
    nav->resetTo(pagina);
    // The row's text follows the updater's state: up to date first, then ready once an installer
    // is loaded.
    EXPECT_TRUE(hayTexto(ventana.get(), "Versión 1.2.22 · se actualiza sola"));
    listo();
    EXPECT_TRUE(hayTexto(ventana.get(), "Versión 1.2.22 · la 1.2.23 está lista: toque para instalar"));
    // Clicking the row while an update is ready installs it.
    QTest::mouseClick(fila, Qt::LeftButton, {}, fila->rect().center());
    ASSERT_TRUE(esperarQue([this] { return lanzamientos.salidas == QList<int>{0}; }));
    EXPECT_EQ(lanzamientos.iniciados, QStringList{instalador});
}

} // namespace
} // namespace tamarel::test
