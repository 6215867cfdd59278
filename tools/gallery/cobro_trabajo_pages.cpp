// The rest of the collector's workspace: lending and renewal, the client picker, a new client,
// the own cash box with its expense sheet, and the sync queue, over the demo day of the fake
// server. When the collector's road pages already built a registry, these reuse it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <qcorofuture.h>
#include <qcorotask.h>

#include "data/store/local_db.h"
#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "gallery.h"
#include "platform/secure_storage_memory.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "support/dia_demo.h"
#include "ui/cobrador/cliente_nuevo_screen.h"
#include "ui/cobrador/elegir_cliente_screen.h"
#include "ui/cobrador/gasto_sheet.h"
#include "ui/cobrador/mi_caja_screen.h"
#include "ui/cobrador/pendientes_screen.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/kit/hoy.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"

using namespace tamarel;

namespace {

// Same polling as on the road pages: events in 20 ms slices until cond holds or 5 seconds pass,
// returning silently on timeout.
template <class F> void hastaQue(F cond) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Blocks on a task and returns its result.
template <class T> T esperar(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// A registry signed in as the demo collector and synced with the demo day, unless one exists.
struct Trabajo {
    // Folder of the store when this setup builds one.
    QTemporaryDir dir;
    // Held by pointer because it is created only when no registry exists.
    std::unique_ptr<test::FakeServer> server;
    std::unique_ptr<test::DiaDemo> demo;

    Trabajo() {
        // When a registry already exists, for instance one from the road pages' Dia, nothing is
        // built and server and demo stay null.
        if (Services::instance())
            return;
        server = std::make_unique<test::FakeServer>();
        demo = std::make_unique<test::DiaDemo>(*server,
                                               test::DiaDemoOptions{isoDeFecha(hoyBogota()).toStdString()});
        Services::Config config;
        config.dbFolder = dir.path();
        config.baseUrl = server->baseUrlQ();
        config.storage = std::make_shared<platform::MemorySecureStorage>();
        Services* s = QCoro::waitFor(Services::init(config));
        const QDateTime ahora(hoyBogota(), QTime(16, 20), Qt::UTC); // 11:20 in Bogotá
        // Same fixed clock as on the road pages, so every page sees the same hour.
        s->repo = std::make_unique<Repository>(*s->db, [ahora] { return ahora; });
        s->usuario = QCoro::waitFor(s->api->login(QString::fromLatin1(test::DiaDemo::kCobrador),
                                                  QString::fromLatin1(test::DiaDemo::kClave)));
        QCoro::waitFor(s->db->setMeta("usuario_id", test::DiaDemo::kCobradorId));
        QCoro::waitFor([](SyncService* sync) -> QCoro::Task<> { co_await sync->sync(); }(s->sync.get()));
    }
};

// Builds Trabajo once, then returns the global instance, whichever setup created it.
Services& servicios() {
    static Trabajo* t = new Trabajo; // lives with the process, like the registry
    (void)t;
    return *Services::instance();
}

// The demo credit of a client, read from the synced store.
CreditoItem creditoDe(const std::string& nombre) {
    Services& s = servicios();
    const CreditosActivos activos = esperar(s.repo->creditosActivos());
    for (const CreditoItem& k : activos.items)
        if (k.nombre == nombre)
            return k;
    return {};
}

// Unsent work of the morning: two payments, a loan and an expense the server refused. Once per
// registry.
void sembrarPendientes() {
    // Remembers which registry was seeded, so repeated calls on one registry seed it only once.
    static Services* sembrado = nullptr;
    Services& s = servicios();
    if (sembrado == &s)
        return;
    sembrado = &s;
    // Periodic sync is stopped and the running one waited out, so the seeded work stays in the
    // queue instead of being sent.
    s.sync->stopPeriodic();
    hastaQue([&s] { return !s.sync->running(); });
    const std::string usuario = test::DiaDemo::kCobradorId;
    const std::string hoy = isoDeFecha(hoyBogota()).toStdString();
    const std::string gastoId =
        esperar(s.repo->registrarGasto("Gasolina", hoy, 15000, std::nullopt, usuario));
    // Marks the expense's outbox row, whose id is the expense id, as failed with one attempt and a
    // stored message, so it shows as refused.
    QFuture<void> rechazo = s.db->run([gastoId](SQLite::Database& db) {
        SQLite::Statement q(
            db, "UPDATE outbox SET estado = 'error', intentos = 1, ultimo_error = ? WHERE id = ?");
        q.bind(1, std::string("La fecha del gasto es de un día ya cerrado."));
        q.bind(2, gastoId);
        q.exec();
    });
    // db->run returns a QFuture; the coroutine lambda turns it into a Task for waitFor.
    QCoro::waitFor([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(rechazo));
    esperar(s.repo->registrarPago(creditoDe("Jorge Iván Restrepo").id, hoy, "efectivo", 12000, usuario));
    esperar(s.repo->registrarPago(creditoDe("Ana Lucía Cardona").id, hoy, "nequi", 20000, usuario));
    // A flat loan of 40000 at 2000 bps in 24 daily installments on collection days 1 to 6,
    // skipping holidays and rounded to 100.
    CreditTerms t;
    t.capital = 40000;
    t.metodo = "flat";
    t.tasaBps = 2000;
    t.cuotas = 24;
    t.frecuencia = "daily";
    t.fechaInicio = hoy;
    t.diasCobro = {1, 2, 3, 4, 5, 6};
    t.saltaFestivos = true;
    t.unidadRedondeo = 100;
    esperar(s.repo->prestar("c-8", std::nullopt, t, usuario));
    // Refreshes the pending counts after the writes above.
    esperar(s.sync->refreshCounts());
}

// With renovar the credit's id goes to the screen, otherwise nullopt; either way it waits until
// the screen has loaded.
PrestarScreen* abrirPrestar(const std::string& nombre, bool renovar) {
    const CreditoItem k = creditoDe(nombre);
    auto* p =
        new PrestarScreen(QString::fromStdString(k.clienteId), QString::fromStdString(k.nombre),
                          renovar ? std::optional<QString>(QString::fromStdString(k.id)) : std::nullopt);
    navegadorKey->open(p);
    hastaQue([p] { return p->cargado(); });
    return p;
}

} // namespace

TAMAREL_GALLERY_PAGE(cobroPrestar, "cobro-prestar", 420, 1000) {
    abrirPrestar("Héctor Fabio Londoño", false);
}

TAMAREL_GALLERY_PAGE(cobroPrestarQuieto, "cobro-prestar-quieto", 420, 900) {
    PrestarScreen* p = abrirPrestar("Héctor Fabio Londoño", false);
    // Clicks the second button of the modo group; value(1) gives null when there are fewer
    // buttons, and then nothing is clicked.
    if (auto* quieto = p->findChild<QWidget*>(QStringLiteral("modo"))->findChildren<QPushButton*>().value(1))
        quieto->click();
}

TAMAREL_GALLERY_PAGE(cobroPrestarOpciones, "cobro-prestar-opciones", 420, 1200) {
    PrestarScreen* p = abrirPrestar("Héctor Fabio Londoño", false);
    // Empties the installment count, then opens the masOpciones section through its header when
    // both exist.
    p->findChild<TextField*>(QStringLiteral("cuotas"))->setText(QStringLiteral(""));
    if (auto* seccion = p->findChild<QWidget*>(QStringLiteral("masOpciones")))
        if (auto* cabeza = seccion->findChild<QPushButton*>(QStringLiteral("sectionHeader")))
            cabeza->click();
}

TAMAREL_GALLERY_PAGE(cobroRenovar, "cobro-renovar", 420, 1000) {
    abrirPrestar("María Fernanda Gómez", true);
}

TAMAREL_GALLERY_PAGE(cobroRenovarCorto, "cobro-renovar-corto", 420, 1000) {
    PrestarScreen* p = abrirPrestar("María Fernanda Gómez", true);
    p->findChild<TextField*>(QStringLiteral("monto"))->setText(QStringLiteral("50000"));
}

TAMAREL_GALLERY_PAGE(cobroPrestarConfirmar, "cobro-prestar-confirmar", 420, 900) {
    PrestarScreen* p = abrirPrestar("María Fernanda Gómez", true);
    // A large amount, then prestar; the page waits until a Dialog has appeared in the window.
    p->findChild<TextField*>(QStringLiteral("monto"))->setText(QStringLiteral("4000000"));
    QMetaObject::invokeMethod(p->findChild<QPushButton*>(QStringLiteral("prestar")), "click");
    hastaQue([window] { return window->findChild<Dialog*>() != nullptr; });
}

TAMAREL_GALLERY_PAGE(cobroPrestarSinBase, "cobro-prestar-sin-base", 420, 900) {
    Services& s = servicios();
    // The capital meta is saved, overwritten with an unconfigured zero balance, and put back after
    // the dialog shows; when no value was saved, the override stays for later pages.
    const std::optional<std::string> capital = esperar(s.db->getMeta("capital"));
    esperar(s.db->setMeta("capital", R"({"configurado":false,"disponible":0})"));
    PrestarScreen* p = abrirPrestar("Héctor Fabio Londoño", false);
    QMetaObject::invokeMethod(p->findChild<QPushButton*>(QStringLiteral("prestar")), "click");
    hastaQue([window] { return window->findChild<Dialog*>() != nullptr; });
    if (capital)
        esperar(s.db->setMeta("capital", *capital));
}

TAMAREL_GALLERY_PAGE(cobroElegirCliente, "cobro-elegir-cliente", 420, 860) {
    servicios();
    auto* e = new ElegirClienteScreen;
    navegadorKey->open(e);
    hastaQue([e] { return e->filas() > 0; });
}

TAMAREL_GALLERY_PAGE(cobroClienteNuevo, "cobro-cliente-nuevo", 420, 860) {
    servicios();
    auto* c = new ClienteNuevoScreen;
    navegadorKey->open(c);
    // Types the name only once rutasLeidas reports that the routes were read.
    hastaQue([c] { return c->rutasLeidas(); });
    c->findChild<TextField*>(QStringLiteral("nombre"))->setText(QStringLiteral("Rosa Elena Quintero"));
}

TAMAREL_GALLERY_PAGE(cobroPendientesVacio, "cobro-pendientes-vacio", 420, 600) {
    servicios();
    // Unlike cobroPendientes, this page does not call sembrarPendientes.
    auto* p = new PendientesScreen;
    navegadorKey->open(p);
    hastaQue([p] { return true; });
}

TAMAREL_GALLERY_PAGE(cobroMiCaja, "cobro-mi-caja", 420, 900) {
    // Seeds the morning's work before opening the box, then waits until the box is read.
    sembrarPendientes();
    auto* m = new MiCajaScreen;
    navegadorKey->open(m);
    hastaQue([m] { return m->caja().has_value(); });
}

namespace {

// The expense sheet over the own cash box, its amount typed.
GastoSheet* hojaDeGasto(QWidget* window) {
    // No seeding happens here; the sheet opens over a loaded box with 12000 typed.
    servicios();
    auto* m = new MiCajaScreen;
    navegadorKey->open(m);
    hastaQue([m] { return m->caja().has_value(); });
    auto* sheet = new GastoSheet;
    showModal(window, sheet);
    sheet->findChild<TextField*>(QStringLiteral("monto"))->setText(QStringLiteral("12000"));
    return sheet;
}

} // namespace

TAMAREL_GALLERY_PAGE(cobroGasto, "cobro-gasto", 420, 860) {
    GastoSheet* sheet = hojaDeGasto(window);
    // Picks a category when its chip exists.
    if (auto* chip = sheet->findChild<QPushButton*>(QStringLiteral("categoria-Almuerzo")))
        chip->click();
}

// Saved without a category: the error stands above the sheet, clear of its form.
TAMAREL_GALLERY_PAGE(cobroGastoSinCategoria, "cobro-gasto-sin-categoria", 420, 860) {
    hojaDeGasto(window)->findChild<QPushButton*>(QStringLiteral("guardarGasto"))->click();
}

TAMAREL_GALLERY_PAGE(cobroPendientes, "cobro-pendientes", 420, 860) {
    sembrarPendientes();
    auto* p = new PendientesScreen;
    navegadorKey->open(p);
    // Waits until the seeded rows are listed.
    hastaQue([p] { return !p->filas().empty(); });
}
