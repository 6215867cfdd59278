// The owner's money: the capital page in its three states with its dialogs, and a collector's cash
// box open, closed, redone and with cancelled pairs, with its dialogs and the expense sheet; each
// against its own copy of the demo business, signed in as its owner.
#include <QApplication>
#include <QPushButton>
#include <qcorotask.h>

#include "gallery.h"
#include "gallery_dueno.h"
#include "rutas.h"
#include "services.h"
#include "servidor_local/servidor_local.h"
#include "ui/kit/hoy.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/acciones_gasto.h"
#include "ui/owner/caja_screen.h"
#include "ui/owner/capital_screen.h"
#include "ui/owner/cierres_dueno.h"

using namespace tamarel;
using devserver::Json;

using gallery::comoDueno;

namespace {

// Shadows gallery::hastaQue for this file: each wait here polls `cond` between 20 ms slices of
// events for up to five seconds, then destroys widgets already scheduled with deleteLater.
template <class F> void hastaQue(F cond) {
    gallery::hastaQue(cond);
    // Replaced content is deleted later; the picture must not show it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Makes a fresh capital screen the navigator's content and returns once its data has loaded; after
// five seconds it returns anyway, with the screen still loading.
CapitalScreen* capital() {
    auto* c = new CapitalScreen;
    navegadorKey->resetTo(c);
    hastaQue([c] { return c->datos().has_value(); });
    return c;
}

// Same as capital() for the cash box screen: the wait ends when caja() holds a value or after five
// seconds.
CajaScreen* caja() {
    auto* c = new CajaScreen;
    navegadorKey->resetTo(c);
    hastaQue([c] { return c->caja().has_value(); });
    return c;
}

// Today's box with a base given by mistake and its correction, a payment and an expense.
void diaConCorreccion(devserver::Negocio& n) {
    // The business's own today, which comoDueno sets from today in Bogotá, so these movements fall
    // on the day the box screen opens.
    const std::string hoy = n.hoy();
    n.movimiento(devserver::Negocio::kCobradorId, hoy, "base", 50000, Json("Base de la mañana"), nullptr);
    // Takes the id from the last entry of the collector's list for today, the base just added, so
    // the adjustment below can name it.
    const std::string id = n.movimientos[devserver::Negocio::kCobradorId][hoy].back()["id"];
    n.movimientos[devserver::Negocio::kCobradorId][hoy].back()["corregido"] = true;
    // The adjustment cancels the wrong base exactly, 50,000 − 50,000 = 0, and its last argument
    // links it to that base by id.
    n.movimiento(devserver::Negocio::kCobradorId, hoy, "ajuste", -50000, Json("Corrección: era de 30.000"),
                 Json(id));
    // Base and correction together leave 30,000: 50,000 − 50,000 + 30,000.
    n.movimiento(devserver::Negocio::kCobradorId, hoy, "base", 30000, Json("era de 30.000"), nullptr);
    // The expense id g-hoy is the one abrirHojaGasto later opens by id.
    n.registrarGasto(Json{{"id", "g-hoy"},
                          {"categoria", "Almuerzo"},
                          {"monto", 12000},
                          {"fecha", hoy},
                          {"nota", "Con el cliente de Belén"}},
                     devserver::Negocio::kCobradorId);
}

} // namespace

TAMAREL_GALLERY_PAGE(capitalSinBase, "capital-sin-base", 900, 700) {
    // Removes every capital movement before the screen loads, so it opens with no base at all.
    comoDueno([](devserver::Negocio& n) { n.capitalMovs.clear(); });
    capital();
}

TAMAREL_GALLERY_PAGE(capitalConBase, "capital-con-base", 1000, 1400) {
    // Adds a salary paid twenty days ago and two owner closings, a week and a day back, before the
    // screen loads.
    comoDueno([](devserver::Negocio& n) {
        n.capitalMovs.put(Json{{"id", "s-1"},
                               {"tipo", "sueldo"},
                               {"monto", 650000},
                               {"fecha", addDays(n.hoy(), -20)},
                               {"nota", "Primera quincena"},
                               {"cobrador_id", devserver::Negocio::kCobradorId}},
                          n.next());
        // The stored diferencia is contado minus esperado, 2,480,000 − 2,500,000 = −20,000;
        // en_cuentas is not part of it.
        n.cierresDueno.put(Json{{"id", "cd-1"},
                                {"fecha", addDays(n.hoy(), -7)},
                                {"esperado", 2500000},
                                {"contado", 2480000},
                                {"en_cuentas", 300000},
                                {"diferencia", -20000},
                                {"nota", "Faltó un recibo"}},
                           n.next());
        n.cierresDueno.put(Json{{"id", "cd-2"},
                                {"fecha", addDays(n.hoy(), -1)},
                                {"esperado", 2600000},
                                {"contado", 2600000},
                                {"en_cuentas", 0},
                                {"diferencia", 0},
                                {"nota", nullptr}},
                           n.next());
    });
    capital();
}

TAMAREL_GALLERY_PAGE(capitalAncha, "capital-1280", 1280, 800) {
    // The untouched demo at 1280 by 800; the next page shows the same at 800 by 600.
    comoDueno();
    capital();
}

TAMAREL_GALLERY_PAGE(capitalMediana, "capital-800", 800, 600) {
    comoDueno();
    capital();
}

TAMAREL_GALLERY_PAGE(capitalSobreLaBase, "capital-sobre-la-base", 700, 900) {
    comoDueno([](devserver::Negocio& n) {
        // Raises the demo's cap-1 movement to 2,000,000 in place, through the pointer find
        // returns.
        Json* base = n.capitalMovs.find("cap-1");
        (*base)["monto"] = 2000000;
    });
    capital();
}

TAMAREL_GALLERY_PAGE(capitalAgregar, "capital-dialogo-agregar", 800, 700) {
    comoDueno();
    CapitalScreen* c = capital();
    // The page is after the dialog, not its outcome: nothing here awaits the task passed to
    // ejecutar.
    ejecutar(c, c->movimiento(QStringLiteral("aporte"), false, 120000));
}

TAMAREL_GALLERY_PAGE(capitalInicial, "capital-dialogo-inicial", 800, 700) {
    comoDueno([](devserver::Negocio& n) { n.capitalMovs.clear(); });
    CapitalScreen* c = capital();
    ejecutar(c, c->movimiento(QStringLiteral("aporte"), true));
}

TAMAREL_GALLERY_PAGE(capitalRetirar, "capital-dialogo-retirar", 800, 700) {
    comoDueno();
    CapitalScreen* c = capital();
    ejecutar(c, c->movimiento(QStringLiteral("retiro")));
}

TAMAREL_GALLERY_PAGE(capitalEliminarUnica, "capital-dialogo-unica-base", 800, 700) {
    comoDueno();
    CapitalScreen* c = capital();
    // The movement is written out by hand, with id, tipo and monto only, not taken from the loaded
    // data.
    ejecutar(c, c->eliminar(Json{{"id", "cap-1"}, {"tipo", "aporte"}, {"monto", 6000000}}));
}

// A movement that is not the only base: a one-line question, its button whole at both sizes.
void eliminarMovimiento() {
    comoDueno();
    CapitalScreen* c = capital();
    ejecutar(c,
             c->eliminar(Json{{"id", "cap-g1"}, {"tipo", "gasto"}, {"monto", -12000}, {"nota", "Gasolina"}}));
}

TAMAREL_GALLERY_PAGE(capitalEliminarAncha, "capital-dialogo-eliminar-1280", 1280, 800) {
    eliminarMovimiento();
}

TAMAREL_GALLERY_PAGE(capitalEliminarMediana, "capital-dialogo-eliminar-800", 800, 600) {
    eliminarMovimiento();
}

TAMAREL_GALLERY_PAGE(capitalSueldo, "capital-dialogo-sueldo", 800, 700) {
    comoDueno();
    CapitalScreen* c = capital();
    ejecutar(
        c, c->pagarSueldo(Json{{"id", "u-cobrador"}, {"nombre", "Andrés Felipe Ríos"}, {"sueldo", 1300000}}));
}

TAMAREL_GALLERY_PAGE(capitalCierre, "capital-dialogo-cierre", 800, 1000) {
    comoDueno();
    CapitalScreen* c = capital();
    ejecutar(c, c->hacerCierre());
    // The dialog builds its field after hacerCierre starts, so this waits for the widget named
    // efectivo; the if below still holds when the wait ran out.
    hastaQue([window] { return window->findChild<PesosField*>(QStringLiteral("efectivo")) != nullptr; });
    // setText puts the count in as if typed, so the picture shows the field filled with 1,500,000.
    if (auto* f = window->findChild<PesosField*>(QStringLiteral("efectivo")))
        f->setText(QStringLiteral("1500000"));
}

TAMAREL_GALLERY_PAGE(cajaAbierta, "caja-abierta", 1000, 1000) {
    comoDueno(diaConCorreccion);
    caja();
}

TAMAREL_GALLERY_PAGE(cajaCanceladosVisibles, "caja-cancelados-visibles", 1000, 1000) {
    comoDueno(diaConCorreccion);
    CajaScreen* c = caja();
    // Shows the cancelled pair; the wait below, whose condition is always true, processes no
    // events and only destroys widgets already scheduled for deletion.
    c->alternarCancelados();
    hastaQue([] { return true; });
}

TAMAREL_GALLERY_PAGE(cajaCerrada, "caja-cerrada", 1000, 900) {
    comoDueno();
    CajaScreen* c = caja();
    // Asks for the day two days back; the wait below checks the date, because caja() already holds
    // today's box and would end the wait at once.
    c->elegirDia(isoDeFecha(hoyBogota().addDays(-2)));
    hastaQue([c] {
        return c->caja() && (*c->caja())["fecha"] == isoDeFecha(hoyBogota().addDays(-2)).toStdString();
    });
}

TAMAREL_GALLERY_PAGE(cajaRehacer, "caja-cambiada-tras-cierre", 600, 1100) {
    comoDueno([](devserver::Negocio& n) {
        // The adjustment lands on the same day, two days back, that the screen then opens.
        const std::string ayer = addDays(n.hoy(), -2);
        n.movimiento(devserver::Negocio::kCobradorId, ayer, "ajuste", -5000, Json("Billete falso"), nullptr);
    });
    CajaScreen* c = caja();
    c->elegirDia(isoDeFecha(hoyBogota().addDays(-2)));
    hastaQue([c] {
        return c->caja() && (*c->caja())["fecha"] == isoDeFecha(hoyBogota().addDays(-2)).toStdString();
    });
}

TAMAREL_GALLERY_PAGE(cajaNuevoMovimiento, "caja-dialogo-base", 800, 700) {
    comoDueno();
    CajaScreen* c = caja();
    ejecutar(c, c->nuevoMovimiento(QStringLiteral("base")));
    // Waits for the amount field named monto, then types 100,000 into it.
    hastaQue([window] { return window->findChild<PesosField*>(QStringLiteral("monto")) != nullptr; });
    if (auto* f = window->findChild<PesosField*>(QStringLiteral("monto")))
        f->setText(QStringLiteral("100000"));
}

TAMAREL_GALLERY_PAGE(cajaAjuste, "caja-dialogo-ajuste", 800, 760) {
    comoDueno();
    CajaScreen* c = caja();
    ejecutar(c, c->nuevoMovimiento(QStringLiteral("ajuste")));
}

TAMAREL_GALLERY_PAGE(cajaCorregir, "caja-dialogo-corregir", 800, 700) {
    comoDueno();
    CajaScreen* c = caja();
    // A made-up entrega of −20,000 given straight to corregir, not picked from the list.
    ejecutar(c, c->corregir(Json{{"id", "m-x"}, {"tipo", "entrega"}, {"monto", -20000}}));
}

TAMAREL_GALLERY_PAGE(cajaHoja, "caja-hoja-movimiento", 800, 700) {
    comoDueno();
    CajaScreen* c = caja();
    ejecutar(c, c->tocar(Json{{"id", "m-x"}, {"tipo", "base"}, {"monto", 40000}}));
}

TAMAREL_GALLERY_PAGE(cajaCierre, "caja-dialogo-cierre", 800, 900) {
    comoDueno(diaConCorreccion);
    CajaScreen* c = caja();
    ejecutar(c, c->cerrarDia());
}

// The expense's sheet, open once the expense is read.
static void abrirHojaGasto(QWidget* window) {
    comoDueno(diaConCorreccion);
    CajaScreen* c = caja();
    // A capture-free lambda coroutine taking the screen as a parameter: the parameter is copied
    // into the coroutine frame, so it outlives the temporary lambda; QPointer goes null if the
    // screen is deleted.
    ejecutar(c, [](QPointer<CajaScreen> c) -> QCoro::Task<> {
        auto a = accionesGasto(c, QStringLiteral("g-hoy"));
        co_await std::move(a);
    }(c));
    // The sheet appears once the expense is read; the widget named editar marks that point.
    hastaQue([window] { return window->findChild<QWidget*>(QStringLiteral("editar")) != nullptr; });
}

TAMAREL_GALLERY_PAGE(gastoHoja, "gasto-hoja", 800, 600) {
    abrirHojaGasto(window);
}

TAMAREL_GALLERY_PAGE(gastoEditar, "gasto-dialogo-editar", 800, 760) {
    abrirHojaGasto(window);
    // Clicked as a tap would be; if the widget named editar is not a ListRow, findChild returns
    // null and nothing is clicked.
    if (auto* r = window->findChild<ListRow*>(QStringLiteral("editar")))
        emit r->clicked();
}

// The closing dialogs in a small window, with a count typed: the result shows whole.
TAMAREL_GALLERY_PAGE(cajaCierreContado, "caja-dialogo-cierre-contado", 800, 600) {
    comoDueno(diaConCorreccion);
    CajaScreen* c = caja();
    ejecutar(c, c->cerrarDia());
    // The box's closing dialog names its amount field pesosField, unlike the capital one's
    // efectivo.
    hastaQue([window] { return window->findChild<PesosField*>(QStringLiteral("pesosField")) != nullptr; });
    if (auto* f = window->findChild<PesosField*>(QStringLiteral("pesosField")))
        f->setText(QStringLiteral("378000"));
}

TAMAREL_GALLERY_PAGE(capitalCierreContado, "capital-dialogo-cierre-contado", 800, 600) {
    comoDueno();
    CapitalScreen* c = capital();
    ejecutar(c, c->hacerCierre());
    hastaQue([window] { return window->findChild<PesosField*>(QStringLiteral("efectivo")) != nullptr; });
    if (auto* f = window->findChild<PesosField*>(QStringLiteral("efectivo")))
        f->setText(QStringLiteral("1500000"));
}
