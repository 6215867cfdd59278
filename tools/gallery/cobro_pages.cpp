// The collector's road: sign-in, today's credits, a credit and the payment sheet, over the demo
// day of the fake server (synced into a store in a temporary folder).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <qcorofuture.h>
#include <qcorotask.h>

#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "gallery.h"
#include "platform/secure_storage_memory.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "support/dia_demo.h"
#include "ui/cobrador/credito_screen.h"
#include "ui/cobrador/home_screen.h"
#include "ui/cobrador/pago_sheet.h"
#include "ui/kit/hoy.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/login_screen.h"

using namespace tamarel;

namespace {

// Pumps events in slices of up to 20 ms until cond holds or 5 seconds pass; on timeout it returns
// without error and leaves the page as far as it got.
template <class F> void hastaQue(F cond) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One registry for the whole run, signed in as the demo collector and synced with the demo day.
struct Dia {
    // Holds the store's database folder for Services::init.
    QTemporaryDir dir;
    test::FakeServer server;
    std::unique_ptr<test::DiaDemo> demo;
    Services* services = nullptr;

    // The order matters: the demo day is seeded on the server before init, and the repository is
    // replaced and the login done before the sync, so the sync pulls the seeded day into the fresh
    // store.
    Dia() {
        const QString hoy = isoDeFecha(hoyBogota());
        demo = std::make_unique<test::DiaDemo>(server, test::DiaDemoOptions{hoy.toStdString()});
        Services::Config config;
        config.dbFolder = dir.path();
        config.baseUrl = server.baseUrlQ();
        config.storage = std::make_shared<platform::MemorySecureStorage>();
        services = QCoro::waitFor(Services::init(config));
        const QDateTime ahora(hoyBogota(), QTime(16, 20), Qt::UTC); // 11:20 in Bogotá
        // Replaces the repository with one whose clock always returns ahora, which pins the time
        // of day for every page.
        services->repo = std::make_unique<Repository>(*services->db, [ahora] { return ahora; });
        services->usuario = QCoro::waitFor(services->api->login(QString::fromLatin1(test::DiaDemo::kCobrador),
                                                                QString::fromLatin1(test::DiaDemo::kClave)));
        QCoro::waitFor(services->db->setMeta("usuario_id", test::DiaDemo::kCobradorId));
        // The guided tour has its own pages.
        QCoro::waitFor(services->db->setMeta(std::string("tutorial_") + test::DiaDemo::kCobradorId, "1"));
        // Wraps sync() in a coroutine lambda so that waitFor has a Task to block on.
        QCoro::waitFor(
            [](SyncService* sync) -> QCoro::Task<> { co_await sync->sync(); }(services->sync.get()));
    }
};

Dia& dia() {
    // Built on the first call, so whichever page runs first pays for the setup and later pages
    // share the same store.
    static Dia* d = new Dia; // lives with the process, like the registry
    return *d;
}

// Opens the screen for the demo credit of the named client and waits, up to hastaQue's limit, for
// it to load.
CreditoScreen* abrirCredito(const char* nombre) {
    Dia& d = dia();
    auto* c = new CreditoScreen(QString::fromStdString(d.demo->creditoDe(nombre)));
    navegadorKey->open(c);
    hastaQue([c] { return c->cargado(); });
    return c;
}

HomeScreen* abrirHome() {
    dia();
    auto* home = new HomeScreen;
    navegadorKey->open(home);
    // Waits for visible rows and for the sync to finish, so a late sync does not redraw the list
    // after the picture is taken.
    hastaQue([home] { return !home->visibles().empty() && !Services::instance()->sync->running(); });
    return home;
}

} // namespace

// Only makes sure the registry exists, then puts a bare LoginScreen at the root of the navigator.
TAMAREL_GALLERY_PAGE(cobroLogin, "cobro-login", 420, 760) {
    dia();
    navegadorKey->resetTo(new LoginScreen);
}

// Types a login name and presses entrar on a screen opened with the deletion notice.
TAMAREL_GALLERY_PAGE(cobroLoginAviso, "cobro-login-aviso", 420, 760) {
    dia();
    auto* login =
        new LoginScreen(QStringLiteral("Esta cuenta fue eliminada por el dueño del negocio. Los datos se "
                                       "borraron de este celular."));
    navegadorKey->resetTo(login);
    login->findChild<TextField*>(QStringLiteral("usuario"))->setText(QStringLiteral("cobrador"));
    QMetaObject::invokeMethod(login->findChild<QPushButton*>(QStringLiteral("entrar")), "click");
}

TAMAREL_GALLERY_PAGE(cobroHome, "cobro-home", 420, 860) {
    abrirHome();
}

TAMAREL_GALLERY_PAGE(cobroHomeNuevo, "cobro-home-nuevo", 420, 860) {
    abrirHome();
    QMetaObject::invokeMethod(window->findChild<QPushButton*>(QStringLiteral("nuevo")), "click");
}

TAMAREL_GALLERY_PAGE(cobroHomeAncho, "cobro-home-ancho", 900, 700) {
    abrirHome();
}

// Narrow, with every credit listed and the keyboard on the third row: cut texts and the focus.
TAMAREL_GALLERY_PAGE(cobroHomeTeclado, "cobro-home-teclado", 400, 860) {
    HomeScreen* home = abrirHome();
    // Shows every credit before focusing, then selects row index 2, the third row.
    QMetaObject::invokeMethod(home->findChild<QPushButton*>(QStringLiteral("filtroTodos")), "click");
    auto* lista = home->findChild<Lista*>(QStringLiteral("creditos"));
    window->activateWindow();
    lista->setFocus(Qt::TabFocusReason);
    lista->setCurrentIndex(lista->model()->index(2, 0));
}

TAMAREL_GALLERY_PAGE(cobroCredito, "cobro-credito", 420, 1100) {
    abrirCredito("María Fernanda Gómez");
}

TAMAREL_GALLERY_PAGE(cobroCreditoQuieto, "cobro-credito-quieto", 420, 900) {
    abrirCredito("Gloria Estela Henao");
}

TAMAREL_GALLERY_PAGE(cobroCreditoCongelado, "cobro-credito-congelado", 420, 760) {
    abrirCredito("Pedro Pablo Zapata");
}

TAMAREL_GALLERY_PAGE(cobroPago, "cobro-pago", 420, 860) {
    CreditoScreen* c = abrirCredito("Jorge Iván Restrepo");
    showModal(window, new PagoSheet(*c->credito()));
}

TAMAREL_GALLERY_PAGE(cobroPagoQuieto, "cobro-pago-quieto", 420, 860) {
    CreditoScreen* c = abrirCredito("Gloria Estela Henao");
    auto* sheet = new PagoSheet(*c->credito());
    showModal(window, sheet);
    // Types an amount without pressing register.
    sheet->findChild<TextField*>(QStringLiteral("monto"))->setText(QStringLiteral("200000"));
}

TAMAREL_GALLERY_PAGE(cobroPagoError, "cobro-pago-error", 420, 860) {
    CreditoScreen* c = abrirCredito("Luz Dary Ospina");
    auto* sheet = new PagoSheet(*c->credito());
    showModal(window, sheet);
    // Types 999999 and presses registrar so the sheet shows its refusal.
    sheet->findChild<TextField*>(QStringLiteral("monto"))->setText(QStringLiteral("999999"));
    QMetaObject::invokeMethod(sheet->findChild<QPushButton*>(QStringLiteral("registrar")), "click");
}

// The app bar's menu, drawn inside the window so that the picture holds it.
TAMAREL_GALLERY_PAGE(cobroHomeMenu, "cobro-home-menu", 420, 500) {
    abrirHome();
    auto* menu = window->findChild<QMenu*>(QStringLiteral("menuHome"));
    // Reparented as a plain child widget so the menu is drawn inside the window; it is placed 8 px
    // from the right edge and 56 px down.
    menu->setParent(window, Qt::Widget);
    menu->adjustSize();
    menu->move(window->width() - menu->width() - 8, 56);
    menu->show();
    menu->raise();
}

// The confirmation of a payment stands above the credit's "Registrar pago".
TAMAREL_GALLERY_PAGE(cobroCreditoSnack, "cobro-credito-snack", 420, 760) {
    abrirCredito("Carlos Andrés Muñoz");
    // Only the confirmation is shown; no payment is registered.
    showOk(window, QStringLiteral("Pago de $ 12.000 registrado"));
}
