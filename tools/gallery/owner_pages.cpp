// The owner console: the shell, the clients, a client and a credit with its action dialogs, each
// against its own copy of the demo business, signed in as its owner.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <qcorotask.h>

#include "data/store/local_db.h"
#include "gallery.h"
#include "gallery_dueno.h"
#include "rutas.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "ui/kit/hoy.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/text_field.h"
#include "ui/owner/cliente_detalle_screen.h"
#include "ui/owner/cliente_form_screen.h"
#include "ui/owner/clientes_screen.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/owner_shell.h"

using namespace tamarel;
using devserver::Json;

using gallery::comoDueno;
using gallery::hastaQue;

namespace {

// Stores the tutorial flag for the signed-in user and blocks with QCoro::waitFor until the local
// database write completes, before the shell is created. The shell then goes to page `pagina`, and
// the function waits until capital has loaded, which serves as the sign that the shell is ready.
OwnerShell* abrirShell(int pagina) {
    // The guided tour has pages of its own.
    Services* s = Services::instance();
    QCoro::waitFor(s->db->setMeta("tutorial_" + s->usuario->id.toStdString(), "1"));
    auto* shell = new OwnerShell;
    navegadorKey->resetTo(shell);
    shell->ir(pagina);
    hastaQue([shell] { return shell->capital().has_value(); });
    return shell;
}

// Waits until the screen holds the credit. The id must be one present in the demo business.
CreditoAdminScreen* abrirCredito(const char* id) {
    auto* c = new CreditoAdminScreen(QString::fromLatin1(id));
    navegadorKey->resetTo(c);
    hastaQue([c] { return c->credito() != nullptr; });
    return c;
}

// The client is copied under the business's mutex. find's result is dereferenced unchecked, so the
// id must exist in the demo data.
Json clienteDe(devserver::Negocio& n, const char* id) {
    std::lock_guard lock(n.mutex);
    return *n.clientes.find(id);
}

} // namespace

TAMAREL_GALLERY_PAGE(duenoShellAncho, "dueno-shell-ancho", 1100, 720) {
    comoDueno();
    abrirShell(2);
}

TAMAREL_GALLERY_PAGE(duenoShellAngosto, "dueno-shell-angosto", 600, 820) {
    comoDueno();
    abrirShell(2);
}

TAMAREL_GALLERY_PAGE(duenoShellSinBase, "dueno-shell-sin-base", 1000, 600) {
    // With no capital movements at all, the shell opens on page 0.
    comoDueno([](devserver::Negocio& n) { n.capitalMovs.clear(); });
    abrirShell(0);
}

TAMAREL_GALLERY_PAGE(duenoShellFaltante, "dueno-shell-faltante", 600, 700) {
    // front() requires at least one capital movement in the demo data; its amount is raised to
    // 2000000.
    comoDueno([](devserver::Negocio& n) { n.capitalMovs.filas().front().row["monto"] = 2000000; });
    abrirShell(2);
}

TAMAREL_GALLERY_PAGE(duenoShellSolo, "dueno-shell-solo", 1000, 640) {
    comoDueno({}, true);
    abrirShell(3);
}

TAMAREL_GALLERY_PAGE(duenoRecordatorio, "dueno-recordatorio", 1000, 640) {
    comoDueno([](devserver::Negocio& n) {
        n.usuarios.put(Json{{"id", "u-2"},
                            {"nombre", "Yesenia Rúa"},
                            {"usuario", "yesenia"},
                            {"rol", "cobrador"},
                            {"activo", true},
                            {"sueldo", nullptr},
                            {"sueldo_frecuencia", nullptr}},
                       n.next());
    });
    // 04:50 UTC on the day after hoyBogota() is 23:50 of hoyBogota() in Bogotá (UTC-5), past the
    // 23:00 closing reminder noted in main.
    OwnerShell::setReloj([] { return QDateTime(hoyBogota().addDays(1), QTime(4, 50), Qt::UTC); });
    OwnerShell* shell = abrirShell(2);
    // Waits until the shell has recorded at least one reminder key. Clearing the clock afterwards
    // does not matter for later pages, since main sets the fixed clock again before each one.
    hastaQue([shell] { return !shell->clavesAvisadas().isEmpty(); });
    OwnerShell::setReloj({});
}

// The clients' list has its rows.
bool clientesListados(QWidget* c) {
    auto* lista = c->findChild<Lista*>(QStringLiteral("clientes"));
    return lista && lista->model() && lista->model()->rowCount() > 0;
}

TAMAREL_GALLERY_PAGE(duenoClientes, "dueno-clientes", 900, 720) {
    comoDueno();
    navegadorKey->resetTo(new ClientesScreen);
}

TAMAREL_GALLERY_PAGE(duenoClientesSeleccion, "dueno-clientes-seleccion", 900, 720) {
    comoDueno([](devserver::Negocio& n) { n.clientes.find("c-12")->operator[]("activo") = false; });
    auto* c = new ClientesScreen;
    navegadorKey->resetTo(c);
    hastaQue([c] { return clientesListados(c); });
    // Selection mode is switched on after the rows exist and before c-02 and c-05 are toggled into
    // the selection.
    c->cambiarModo(true);
    c->alternar(QStringLiteral("c-02"));
    c->alternar(QStringLiteral("c-05"));
}

TAMAREL_GALLERY_PAGE(duenoClientesInactivo, "dueno-clientes-inactivo", 600, 720) {
    comoDueno([](devserver::Negocio& n) { n.clientes.find("c-12")->operator[]("activo") = false; });
    auto* c = new ClientesScreen;
    navegadorKey->resetTo(c);
    hastaQue([c] { return clientesListados(c); });
}

TAMAREL_GALLERY_PAGE(duenoClientesMover, "dueno-clientes-mover", 900, 720) {
    comoDueno();
    auto* c = new ClientesScreen;
    navegadorKey->resetTo(c);
    hastaQue([c] { return clientesListados(c); });
    c->cambiarModo(true);
    c->alternar(QStringLiteral("c-02"));
    // The dialog started by mover() is looked up by object name under window, so it has to be
    // created as a descendant of window for the wait to end.
    ejecutar(c, c->mover());
    hastaQue([window] { return window->findChild<QWidget*>(QStringLiteral("dialogoMover")) != nullptr; });
}

TAMAREL_GALLERY_PAGE(duenoClienteNuevo, "dueno-cliente-nuevo", 900, 760) {
    comoDueno();
    // std::nullopt opens the form with no client, for a new one.
    navegadorKey->resetTo(new ClienteFormScreen(std::nullopt));
}

TAMAREL_GALLERY_PAGE(duenoClienteEditar, "dueno-cliente-editar", 600, 820) {
    devserver::Negocio& n = comoDueno();
    navegadorKey->resetTo(new ClienteFormScreen(clienteDe(n, "c-12")));
}

TAMAREL_GALLERY_PAGE(duenoClienteDetalle, "dueno-cliente-detalle", 900, 820) {
    devserver::Negocio& n = comoDueno();
    navegadorKey->resetTo(new ClienteDetalleScreen(clienteDe(n, "c-02")));
}

// The shell, the clients, a client and its form on a large and on a small window.
TAMAREL_GALLERY_PAGE(duenoShell1280, "dueno-shell-1280x800", 1280, 800) {
    comoDueno();
    abrirShell(2);
}

TAMAREL_GALLERY_PAGE(duenoShell800, "dueno-shell-800x600", 800, 600) {
    comoDueno();
    abrirShell(2);
}

TAMAREL_GALLERY_PAGE(duenoClienteDetalle800, "dueno-cliente-detalle-800x600", 800, 600) {
    devserver::Negocio& n = comoDueno();
    navegadorKey->resetTo(new ClienteDetalleScreen(clienteDe(n, "c-02")));
}

TAMAREL_GALLERY_PAGE(duenoClienteEditar1280, "dueno-cliente-editar-1280x800", 1280, 800) {
    devserver::Negocio& n = comoDueno();
    navegadorKey->resetTo(new ClienteFormScreen(clienteDe(n, "c-12")));
}

TAMAREL_GALLERY_PAGE(duenoClienteEditar800, "dueno-cliente-editar-800x600", 800, 600) {
    devserver::Negocio& n = comoDueno();
    navegadorKey->resetTo(new ClienteFormScreen(clienteDe(n, "c-12")));
}

TAMAREL_GALLERY_PAGE(duenoClienteInactivo, "dueno-cliente-inactivo", 600, 760) {
    devserver::Negocio& n =
        comoDueno([](devserver::Negocio& n) { n.clientes.find("c-12")->operator[]("activo") = false; });
    navegadorKey->resetTo(new ClienteDetalleScreen(clienteDe(n, "c-12")));
}

TAMAREL_GALLERY_PAGE(duenoClienteEliminar, "dueno-cliente-eliminar", 600, 760) {
    devserver::Negocio& n = comoDueno();
    auto* d = new ClienteDetalleScreen(clienteDe(n, "c-03"));
    navegadorKey->resetTo(d);
    // The deletion's confirmation is started and left pending for the picture.
    ejecutar(d, d->eliminar());
}

TAMAREL_GALLERY_PAGE(duenoCredito, "dueno-credito", 900, 1300) {
    comoDueno();
    abrirCredito("k-02");
}

TAMAREL_GALLERY_PAGE(duenoCreditoGrande, "dueno-credito-1280", 1280, 800) {
    comoDueno();
    abrirCredito("k-02");
}

TAMAREL_GALLERY_PAGE(duenoCreditoChico, "dueno-credito-800", 800, 600) {
    comoDueno();
    abrirCredito("k-02");
}

// Debt changes above the payments, and the newest payment annulled.
TAMAREL_GALLERY_PAGE(duenoCreditoCambios, "dueno-credito-cambios", 800, 900) {
    // The loop keeps the last k-02 payment in row order, and that payment is annulled. The
    // adjustment of -20000 takes the balance from 320000 to 300000.
    comoDueno([](devserver::Negocio& n) {
        Json* ultimo = nullptr;
        for (auto& f : n.pagos.filas())
            if (f.row["credito_id"] == "k-02")
                ultimo = &f.row;
        // If k-02 has no payments, only the adjustment is added.
        if (ultimo) {
            (*ultimo)["anulado_en"] = n.ahora();
            (*ultimo)["motivo_anulacion"] = "Se registró dos veces";
        }
        n.ajustes.put(Json{{"id", "a-g1"},
                           {"credito_id", "k-02"},
                           {"fecha", n.hoy()},
                           {"delta", -20000},
                           {"orden", 1},
                           {"tipo", "total"},
                           {"version", 1},
                           {"valor_antes", nullptr},
                           {"valor_despues", nullptr},
                           {"saldo_antes", 320000},
                           {"saldo_despues", 300000},
                           {"motivo", "Acuerdo con el cliente"},
                           {"por", "Rosa Elena Mejía"}},
                      n.next());
    });
    abrirCredito("k-02");
}

TAMAREL_GALLERY_PAGE(duenoCreditoQuieto, "dueno-credito-quieto", 600, 1000) {
    comoDueno();
    abrirCredito("k-07");
}

TAMAREL_GALLERY_PAGE(duenoCreditoCongelado, "dueno-credito-congelado", 600, 1000) {
    comoDueno();
    abrirCredito("k-09");
}

TAMAREL_GALLERY_PAGE(duenoCreditoAnulado, "dueno-credito-anulado", 600, 900) {
    comoDueno([](devserver::Negocio& n) {
        // The credit is created through the business, then marked anulado directly in the store,
        // bypassing any annulment flow.
        n.crearCredito(Json{{"id", "k-mal"},
                            {"clienteId", "c-12"},
                            {"capital", 200000},
                            {"metodo", "flat"},
                            {"tasaBps", 2000},
                            {"cuotas", 4},
                            {"frecuencia", "weekly"},
                            {"diasCobro", {1, 2, 3, 4, 5, 6}},
                            {"saltaFestivos", true},
                            {"unidadRedondeo", 100},
                            {"fechaInicio", n.hoy()}},
                       std::string());
        // The pointer is used unchecked, so crearCredito must have stored the credit under the id
        // "k-mal".
        Json* k = n.creditos.find("k-mal");
        (*k)["estado"] = "anulado";
        (*k)["motivo_anulacion"] = "Se registró a otro cliente";
    });
    abrirCredito("k-mal");
}

TAMAREL_GALLERY_PAGE(duenoCreditoPago, "dueno-credito-pago", 600, 820) {
    comoDueno();
    CreditoAdminScreen* c = abrirCredito("k-02");
    // Opens the payment action with 350000 and leaves it pending for the picture.
    ejecutar(c, c->pago(350000));
}

TAMAREL_GALLERY_PAGE(duenoCreditoAnularPago, "dueno-credito-anular-pago", 600, 820) {
    comoDueno();
    CreditoAdminScreen* c = abrirCredito("k-02");
    // Passes a payment built by hand with only an id and an amount, rather than one read from the
    // store.
    ejecutar(c, c->anular(Json{{"id", "k-02-p1"}, {"monto", 25000}}));
}

TAMAREL_GALLERY_PAGE(duenoCreditoEliminarPago, "dueno-credito-eliminar-pago", 600, 820) {
    comoDueno();
    CreditoAdminScreen* c = abrirCredito("k-02");
    ejecutar(c, c->eliminarPago(Json{{"id", "k-02-p1"}, {"monto", 25000}}));
}

TAMAREL_GALLERY_PAGE(duenoCreditoAnular, "dueno-credito-anular", 600, 820) {
    comoDueno();
    CreditoAdminScreen* c = abrirCredito("k-02");
    // The credit data for the annulment is built by hand here instead of taken from the loaded
    // credit.
    ejecutar(c, c->anularCredito(Json{{"capital", 500000}, {"credito_anterior_id", "k-00"}}, 0));
}

TAMAREL_GALLERY_PAGE(duenoCreditoCongelar, "dueno-credito-congelar", 600, 820) {
    comoDueno();
    CreditoAdminScreen* c = abrirCredito("k-02");
    ejecutar(c, c->congelar());
}

TAMAREL_GALLERY_PAGE(duenoCreditoDescongelar, "dueno-credito-descongelar", 600, 820) {
    comoDueno();
    // k-09 is the same credit the congelado page shows, so it can be unfrozen here.
    CreditoAdminScreen* c = abrirCredito("k-09");
    ejecutar(c, c->descongelar());
}

TAMAREL_GALLERY_PAGE(duenoCreditoAjustar, "dueno-credito-ajustar", 600, 820) {
    comoDueno();
    CreditoAdminScreen* c = abrirCredito("k-02");
    ejecutar(c, c->ajustar(QStringLiteral("total"), 350000));
    // The field "valor" belongs to the dialog opened by ajustar. The wait ensures it exists before
    // its text changes from the initial 350000 to 300000.
    hastaQue([window] { return window->findChild<PesosField*>(QStringLiteral("valor")) != nullptr; });
    if (auto* campo = window->findChild<PesosField*>(QStringLiteral("valor")))
        campo->setText(QStringLiteral("300000"));
}

TAMAREL_GALLERY_PAGE(duenoCreditoAjustarCapital, "dueno-credito-ajustar-capital", 600, 820) {
    comoDueno();
    CreditoAdminScreen* c = abrirCredito("k-07");
    ejecutar(c, c->ajustar(QStringLiteral("capital"), 1000000));
}
