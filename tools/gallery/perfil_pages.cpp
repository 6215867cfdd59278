// Settings, support, the update screens and the guided tour, over the demo business of the fake
// server (owner and collector sessions on one registry).
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <qcorofuture.h>
#include <qcorotask.h>

#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "data/updates/actualizador.h"
#include "gallery.h"
#include "platform/platform.h"
#include "platform/secure_storage_memory.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "support/dia_demo.h"
#include "support/fake_perfil_routes.h"
#include "ui/acerca_de.h"
#include "ui/actualizaciones.h"
#include "ui/cobrador/home_screen.h"
#include "ui/editar_persona.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/hoy.h"
#include "ui/kit/navigator.h"
#include "ui/kit/tutorial.h"
#include "ui/kit/widgets.h"
#include "ui/perfil_screen.h"
#include "ui/soporte_screen.h"
#include "ui/version_tile.h"

using namespace tamarel;

namespace {

// Checks cond, and while it is false pumps the Qt event loop in slices of at most 20 ms, for up to
// 5 seconds in all. It reports nothing on timeout, so a page whose condition never holds is drawn
// in whatever state it reached.
template <class F> void hastaQue(F cond) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Refuses to start anything, so that the update pages show their failure and the gallery goes on.
class SinArrancar : public platform::ProcessControl {
public:
    // Returning false tells the caller the program could not be started, and exitProgram does
    // nothing, so the gallery process always keeps running.
    bool startProgram(QString, QStringList) override { return false; }
    void exitProgram(int) override {}
};

// One business shared by every page in this file: a temporary folder for the database and the
// update files, the fake server seeded with the demo day and the profile routes, the service
// registry and an updater. demo and rutas hold references to server, and as members declared after
// it they are destroyed before it.
struct Negocio {
    QTemporaryDir dir;
    test::FakeServer server;
    std::unique_ptr<test::DiaDemo> demo;
    std::unique_ptr<test::FakePerfilRoutes> rutas;
    std::unique_ptr<Actualizador> actualizador;
    Services* services = nullptr;

    Negocio() {
        // The demo day is seeded with today's date as ISO text, so its data falls on the same day
        // the screens treat as today.
        const QString hoy = isoDeFecha(hoyBogota());
        demo = std::make_unique<test::DiaDemo>(server, test::DiaDemoOptions{hoy.toStdString()});
        rutas = std::make_unique<test::FakePerfilRoutes>(server);
        // Each profile is stored under its demo id and lists the business name, sign-in name and
        // role that the profile screens show for that session.
        rutas->setPerfil(test::DiaDemo::kDuenoId, {{"id", test::DiaDemo::kDuenoId},
                                                   {"nombre", "Marta Gómez"},
                                                   {"usuario", "dueno"},
                                                   {"rol", "dueno"},
                                                   {"negocio", "Inversiones Demo"}});
        rutas->setPerfil(test::DiaDemo::kCobradorId, {{"id", test::DiaDemo::kCobradorId},
                                                      {"nombre", "Andrés Ruiz"},
                                                      {"usuario", "cobrador"},
                                                      {"rol", "cobrador"},
                                                      {"negocio", "Inversiones Demo"}});
        // The database goes into the temporary folder, the API points at the fake server, and
        // secrets stay in memory only.
        Services::Config config;
        config.dbFolder = dir.path();
        config.baseUrl = server.baseUrlQ();
        config.storage = std::make_shared<platform::MemorySecureStorage>();
        services = QCoro::waitFor(Services::init(config));
        // A fixed clock, today at 16:20 UTC, replaces the repository's clock, so time-dependent
        // values come out the same every time the pictures are drawn.
        const QDateTime ahora(hoyBogota(), QTime(16, 20), Qt::UTC);
        services->repo = std::make_unique<Repository>(*services->db, [ahora] { return ahora; });

        // A verified installer of a newer version, waiting.
        platform::installProcessControl(std::make_unique<SinArrancar>());
        const QString carpeta = dir.filePath(QStringLiteral("actualizaciones"));
        QDir().mkpath(carpeta);
        const QString ruta = QDir(carpeta).filePath(QStringLiteral("Tamarel-1.2.23.exe"));
        // The placeholder installer and its .sha256 file are built from the same bytes, so the
        // digest in the file matches the installer's contents.
        QFile f(ruta);
        if (f.open(QIODevice::WriteOnly))
            f.write("instalador");
        f.close();
        QFile h(ruta + QStringLiteral(".sha256"));
        if (h.open(QIODevice::WriteOnly))
            h.write(QCryptographicHash::hash("instalador", QCryptographicHash::Sha256).toHex());
        h.close();
        // The updater works on the folder just filled, and its pending state is loaded before any
        // page that shows it is built.
        actualizador = std::make_unique<Actualizador>(QUrl(QStringLiteral("http://127.0.0.1:1/version.json")),
                                                      carpeta, QStringLiteral("1.2.22"));
        QCoro::waitFor(actualizador->cargarPendiente());
    }

    // Signs in through the app's own API with the demo password and records the user id in the
    // database meta. Pages switch between owner and collector by calling this again on the one
    // shared registry.
    void sesion(const char* usuario, const char* id) {
        services->usuario = QCoro::waitFor(
            services->api->login(QString::fromLatin1(usuario), QString::fromLatin1(test::DiaDemo::kClave)));
        QCoro::waitFor(services->db->setMeta("usuario_id", id));
    }
};

// Built by the first page that asks for it; every later page reuses the same server, database and
// updater.
Negocio& negocio() {
    static Negocio* n = new Negocio; // lives with the process, like the registry
    return *n;
}

void dueno() {
    negocio().sesion(test::DiaDemo::kDueno, test::DiaDemo::kDuenoId);
}
void cobrador() {
    negocio().sesion(test::DiaDemo::kCobrador, test::DiaDemo::kCobradorId);
}

PerfilScreen* abrirPerfil() {
    auto* p = new PerfilScreen;
    navegadorKey->open(p);
    return p;
}

// Emits the named descendant's clicked signal through the meta-object system; if no widget has
// that name, nothing happens.
void tocar(QWidget* raiz, const char* nombre) {
    if (auto* w = raiz->findChild<QWidget*>(QString::fromLatin1(nombre)))
        QMetaObject::invokeMethod(w, "clicked");
}

// Returns the named descendant once it exists, or null if it has not appeared when hastaQue gives
// up.
QWidget* esperarWidget(QWidget* raiz, const char* nombre) {
    QWidget* w = nullptr;
    hastaQue([&] { return (w = raiz->findChild<QWidget*>(QString::fromLatin1(nombre))) != nullptr; });
    return w;
}

// The collector home with its tour at step `paso`, its hole measured.
void homeConTutorial(int paso) {
    // Order matters: sign in, run one full sync, open the home, and wait until it lists items and
    // the sync has stopped, because only then is the tour requested and its host looked up.
    cobrador();
    Negocio& n = negocio();
    // The immediately called lambda turns the sync into a task that waitFor can block on.
    QCoro::waitFor([](SyncService* sync) -> QCoro::Task<> { co_await sync->sync(); }(n.services->sync.get()));
    auto* home = new HomeScreen;
    navegadorKey->open(home);
    hastaQue([home] { return !home->visibles().empty() && !Services::instance()->sync->running(); });
    // Raising the request counter by one is what asks the home for its tour; it is done only after
    // the home is fully loaded.
    n.services->pedidosTutorial.set(n.services->pedidosTutorial.value() + 1);
    // Only a direct child of the home counts; without a host the page shows the plain home.
    auto* host = home->findChild<TutorialHost*>(QString(), Qt::FindDirectChildrenOnly);
    if (!host)
        return;
    // One click per step: the inner loop stops at the first Next button, so paso 3 moves three
    // steps forward.
    for (int i = 0; i < paso; ++i)
        for (QPushButton* b : host->tarjeta()->findChildren<QPushButton*>())
            if (b->objectName() == QLatin1String("siguienteTutorial")) {
                b->click();
                break;
            }
    // Step 0 is the welcome card with no target, so there is nothing to measure and no wait.
    if (paso > 0)
        hastaQue([host] { return host->objetivo().has_value(); });
}

} // namespace

// The 2000-pixel height fits the whole owner profile in one picture; perfilArriba below opens the
// same screen at 860 to show only its top.
TAMAREL_GALLERY_PAGE(perfilDueno, "perfil-dueno", 480, 2000) {
    dueno();
    abrirPerfil();
}

TAMAREL_GALLERY_PAGE(perfilCobrador, "perfil-cobrador", 420, 1300) {
    cobrador();
    abrirPerfil();
}

TAMAREL_GALLERY_PAGE(perfilArriba, "perfil-arriba", 420, 860) {
    dueno();
    abrirPerfil();
}

TAMAREL_GALLERY_PAGE(perfilMisDatos, "perfil-mis-datos", 420, 760) {
    dueno();
    PerfilScreen* p = abrirPerfil();
    tocar(p, "editarMisDatos");
    esperarWidget(window, "dialogoPersona");
}

// A blank screen is opened first so the dialog has a parent on top of the navigator; the dialog is
// fed a sample person rather than a signed-in one.
TAMAREL_GALLERY_PAGE(perfilEditarPersona, "perfil-editar-persona", 420, 760) {
    dueno();
    navegadorKey->open(new Screen);
    editarPersonaDialog(navegadorKey->top(),
                        {{"id", "u-ana"}, {"nombre", "Ana Ruiz"}, {"usuario", "ana.ruiz"}});
}

TAMAREL_GALLERY_PAGE(perfilClave, "perfil-clave", 420, 760) {
    cobrador();
    PerfilScreen* p = abrirPerfil();
    // Waits for the profile's name before tapping, so the tap happens only after the profile has
    // been filled in.
    hastaQue([p] { return p->findChild<QWidget*>(QStringLiteral("perfilNombre")) != nullptr; });
    tocar(p, "cambiarClave");
    esperarWidget(window, "dialogoClave");
}

TAMAREL_GALLERY_PAGE(perfilReiniciar, "perfil-reiniciar", 480, 860) {
    dueno();
    PerfilScreen* p = abrirPerfil();
    tocar(p, "reiniciarNegocio");
    esperarWidget(window, "dialogoConfirmar");
}

TAMAREL_GALLERY_PAGE(perfilEliminarEstrecho, "perfil-eliminar-estrecho", 360, 600) {
    dueno();
    PerfilScreen* p = abrirPerfil();
    tocar(p, "eliminarNegocio");
    esperarWidget(window, "dialogoConfirmar");
}

TAMAREL_GALLERY_PAGE(soportePagina, "soporte", 420, 760) {
    cobrador();
    navegadorKey->open(new SoporteScreen(true));
}

TAMAREL_GALLERY_PAGE(soporteContenido, "soporte-contenido", 900, 700) {
    dueno();
    navegadorKey->open(new SoporteScreen(false));
}

// resetTo discards the navigation stack. SinArrancar refuses every launch, so this page shows the
// screen as it is once starting the installer fails.
TAMAREL_GALLERY_PAGE(actualizando, "actualizando", 420, 760) {
    Negocio& n = negocio();
    navegadorKey->resetTo(new ActualizandoScreen(new Screen, n.actualizador.get()));
}

TAMAREL_GALLERY_PAGE(actualizacionDialogo, "actualizacion-dialogo", 420, 760) {
    Negocio& n = negocio();
    cobrador();
    navegadorKey->open(new Screen);
    // The watcher offers each version once per watcher: a new one for this picture.
    auto* vigia = new VigilaActualizaciones(nullptr, n.actualizador.get(), window);
    vigia->resize(0, 0);
    vigia->show();
    esperarWidget(window, "dialogoActualizacion");
}

// Two version tiles in one outlined card: one given no version and one given the current version
// with the shared updater, above the about section.
TAMAREL_GALLERY_PAGE(versionEstados, "version-estados", 420, 560) {
    Negocio& n = negocio();
    auto* pagina = new Screen;
    pagina->appBar()->setTitle(QStringLiteral("Acerca de"));
    auto* card = new Card(Card::Variant::Outlined);
    card->content()->addWidget(new VersionTile(std::nullopt));
    card->content()->addWidget(makeDivider());
    card->content()->addWidget(new VersionTile(QStringLiteral("1.2.22"), n.actualizador.get()));
    pagina->body()->addWidget(card);
    pagina->body()->addWidget(new AcercaDe);
    pagina->body()->addStretch(1);
    navegadorKey->open(pagina);
}

TAMAREL_GALLERY_PAGE(tutorialInicio, "tutorial-inicio", 420, 860) {
    homeConTutorial(0);
}

TAMAREL_GALLERY_PAGE(tutorialArriba, "tutorial-objetivo-arriba", 420, 860) {
    homeConTutorial(1);
}

TAMAREL_GALLERY_PAGE(tutorialAbajo, "tutorial-objetivo-abajo", 420, 860) {
    homeConTutorial(3);
}

// A target near the left edge, as a side menu's entry: the card goes beside it.
TAMAREL_GALLERY_PAGE(tutorialLado, "tutorial-objetivo-lado", 1100, 700) {
    // A hand-built page, not a real screen: a left column of three buttons, with the middle one as
    // the tour's target.
    auto* pagina = new Screen;
    pagina->appBar()->setTitle(QStringLiteral("Consola"));
    auto* fila = new QHBoxLayout;
    auto* menu = new QVBoxLayout;
    auto* equipo = makeButton(QStringLiteral("Equipo"), ButtonVariant::Tonal);
    menu->addWidget(makeButton(QStringLiteral("Clientes"), ButtonVariant::Text));
    menu->addWidget(equipo);
    menu->addWidget(makeButton(QStringLiteral("Capital"), ButtonVariant::Text));
    menu->addStretch(1);
    fila->addLayout(menu);
    fila->addStretch(1);
    pagina->body()->addLayout(fila);
    navegadorKey->open(pagina);
    auto* host = new TutorialHost(pagina);
    // Two steps: the first has no target, the second points at the Equipo button through
    // objetivoDe.
    host->setPasos(std::vector<PasoTutorial>{
        {{}, QStringLiteral("Bienvenido"), QStringLiteral("Intro"), {}},
        {objetivoDe(equipo),
         QStringLiteral("Su equipo"),
         QStringLiteral("Aquí agrega cobradores, arma las rutas y fija los sueldos."),
         {}}});
    // With no break, every button named siguienteTutorial is clicked, which advances the tour by
    // one click per such button.
    for (QPushButton* b : host->tarjeta()->findChildren<QPushButton*>())
        if (b->objectName() == QLatin1String("siguienteTutorial"))
            b->click();
    hastaQue([host] { return host->objetivo().has_value(); });
}

// A 300 by 420 window at step 5, to show the card in a very narrow layout.
TAMAREL_GALLERY_PAGE(tutorialEstrecho, "tutorial-estrecho", 300, 420) {
    homeConTutorial(5);
}
