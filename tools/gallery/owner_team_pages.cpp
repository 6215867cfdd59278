// The owner's team page with its dialogs and the credit form, each against its own copy of the
// demo business, signed in as its owner.
#include <QApplication>
#include <QComboBox>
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
#include "ui/owner/credito_form_screen.h"
#include "ui/owner/equipo_screen.h"

using namespace tamarel;
using devserver::Json;

using gallery::comoDueno;
using gallery::hastaQue;

namespace {

// Later pages index rutas[0..2] and usuarios[1] without bounds checks. The demo business therefore
// needs at least three routes and two users.
EquipoScreen* abrirEquipo() {
    auto* e = new EquipoScreen;
    navegadorKey->resetTo(e);
    hastaQue([e] { return e->datos().has_value(); });
    return e;
}

// The client is copied under the mutex with an unchecked find, so the id must exist.
Json clienteDe(devserver::Negocio& n, const char* id) {
    std::lock_guard lock(n.mutex);
    return *n.clientes.find(id);
}

// The credit's detail is read under the business's mutex; the copy is passed to the form.
Json creditoDe(devserver::Negocio& n, const char* id) {
    std::lock_guard lock(n.mutex);
    return n.detalle(id);
}

// Ready means the preview is current or an error is shown, and the desembolsa combo, when present,
// has entries. An empty client object together with a credit opens the form for editing that
// credit.
CreditoFormScreen* abrirForm(Json cliente, std::optional<Json> credito = std::nullopt) {
    auto* f = new CreditoFormScreen(std::move(cliente), std::move(credito));
    navegadorKey->resetTo(f);
    hastaQue([f] {
        auto* quien = f->findChild<QComboBox*>(QStringLiteral("desembolsa"));
        return (f->previewAlDia() || f->error().has_value()) && (!quien || quien->count() > 0);
    });
    return f;
}

// Removes the collector user and unassigns every route, so the routes remain but have no
// collector.
void sinCobradores(devserver::Negocio& n) {
    n.usuarios.erase(devserver::Negocio::kCobradorId);
    for (auto& f : n.rutas.filas())
        f.row["cobrador_id"] = nullptr;
}

} // namespace

TAMAREL_GALLERY_PAGE(duenoEquipo, "dueno-equipo", 1000, 760) {
    comoDueno();
    abrirEquipo();
}

TAMAREL_GALLERY_PAGE(duenoEquipoEscritorio, "dueno-equipo-1280", 1280, 800) {
    comoDueno();
    abrirEquipo();
}

TAMAREL_GALLERY_PAGE(duenoEquipoChico, "dueno-equipo-800", 800, 600) {
    comoDueno();
    abrirEquipo();
}

TAMAREL_GALLERY_PAGE(duenoEquipoAngosto, "dueno-equipo-angosto", 480, 760) {
    comoDueno();
    abrirEquipo();
}

TAMAREL_GALLERY_PAGE(duenoEquipoSinCobradores, "dueno-equipo-sin-cobradores", 900, 600) {
    comoDueno(sinCobradores);
    abrirEquipo();
}

TAMAREL_GALLERY_PAGE(duenoEquipoVacio, "dueno-equipo-vacio", 900, 500) {
    comoDueno([](devserver::Negocio& n) {
        sinCobradores(n);
        // Routes are cleared after sinCobradores has already unassigned them, leaving a team with
        // no collector and no route.
        n.rutas.clear();
    });
    abrirEquipo();
}

TAMAREL_GALLERY_PAGE(duenoEquipoSolo, "dueno-equipo-solo", 900, 500) {
    comoDueno({}, true);
    abrirEquipo();
}

TAMAREL_GALLERY_PAGE(duenoEquipoNuevaRuta, "dueno-equipo-nueva-ruta", 700, 600) {
    comoDueno();
    EquipoScreen* e = abrirEquipo();
    ejecutar(e, e->nuevaRuta());
}

TAMAREL_GALLERY_PAGE(duenoEquipoRenombrar, "dueno-equipo-renombrar", 700, 600) {
    comoDueno();
    EquipoScreen* e = abrirEquipo();
    ejecutar(e, e->renombrar(e->datos()->rutas[1]));
}

TAMAREL_GALLERY_PAGE(duenoEquipoNuevoCobrador, "dueno-equipo-nuevo-cobrador", 700, 820) {
    comoDueno();
    EquipoScreen* e = abrirEquipo();
    ejecutar(e, e->nuevoCobrador());
}

// The route chooser of the dialog with its list open: a raised surface with its edge, as tall as
// its entries.
TAMAREL_GALLERY_PAGE(duenoEquipoNuevoCobradorRuta, "dueno-equipo-nuevo-cobrador-ruta", 700, 820) {
    comoDueno();
    EquipoScreen* e = abrirEquipo();
    ejecutar(e, e->nuevoCobrador());
    QComboBox* ruta = nullptr;
    // The assignment inside the predicate hands the found combo to the code after the wait.
    hastaQue([&] { return (ruta = window->findChild<QComboBox*>(QStringLiteral("ruta"))) != nullptr; });
    // The route list opens in its own window, so it is pictured through fotoDeLista.
    gallery::fotoDeLista(ruta, window);
}

TAMAREL_GALLERY_PAGE(duenoEquipoSueldo, "dueno-equipo-sueldo", 700, 600) {
    comoDueno();
    EquipoScreen* e = abrirEquipo();
    ejecutar(e, e->sueldo(e->datos()->usuarios[1]));
}

TAMAREL_GALLERY_PAGE(duenoEquipoClave, "dueno-equipo-clave", 700, 600) {
    comoDueno();
    EquipoScreen* e = abrirEquipo();
    ejecutar(e, e->cambiarClave(e->datos()->usuarios[1]));
}

TAMAREL_GALLERY_PAGE(duenoEquipoEditar, "dueno-equipo-editar", 700, 600) {
    comoDueno();
    EquipoScreen* e = abrirEquipo();
    ejecutar(e, e->editar(e->datos()->usuarios[1]));
}

TAMAREL_GALLERY_PAGE(duenoEquipoDesactivarRuta, "dueno-equipo-desactivar-ruta", 700, 600) {
    comoDueno();
    EquipoScreen* e = abrirEquipo();
    ejecutar(e, e->desactivarRuta(e->datos()->rutas[0]));
}

TAMAREL_GALLERY_PAGE(duenoEquipoEliminarRuta, "dueno-equipo-eliminar-ruta", 700, 600) {
    comoDueno();
    EquipoScreen* e = abrirEquipo();
    ejecutar(e, e->eliminarRuta(e->datos()->rutas[2]));
}

TAMAREL_GALLERY_PAGE(duenoCreditoNuevoAncho, "dueno-credito-nuevo-ancho", 1100, 820) {
    devserver::Negocio& n = comoDueno();
    abrirForm(clienteDe(n, "c-12"));
}

TAMAREL_GALLERY_PAGE(duenoCreditoNuevoGrande, "dueno-credito-nuevo-1280", 1280, 800) {
    devserver::Negocio& n = comoDueno();
    CreditoFormScreen* f = abrirForm(clienteDe(n, "c-12"));
    hastaQue([f] { return f->previewAlDia(); });
}

TAMAREL_GALLERY_PAGE(duenoCreditoEditarChico, "dueno-credito-editar-800", 800, 600) {
    devserver::Negocio& n = comoDueno();
    // Changing the capital makes the preview stale, so the page waits for it to be recomputed
    // before the picture.
    CreditoFormScreen* f = abrirForm(Json::object(), creditoDe(n, "k-06"));
    if (auto* c = f->findChild<PesosField*>(QStringLiteral("capital")))
        c->setText(QStringLiteral("300000"));
    hastaQue([f] { return f->previewAlDia(); });
}

TAMAREL_GALLERY_PAGE(duenoCreditoNuevoAngosto, "dueno-credito-nuevo-angosto", 600, 1500) {
    devserver::Negocio& n = comoDueno();
    abrirForm(clienteDe(n, "c-12"));
}

TAMAREL_GALLERY_PAGE(duenoCreditoNuevoQuieto, "dueno-credito-nuevo-quieto", 1000, 700) {
    devserver::Negocio& n = comoDueno();
    CreditoFormScreen* f = abrirForm(clienteDe(n, "c-12"));
    // Clicks the "quieto" segment of the method choice and waits for the preview of that method.
    if (auto* m = f->findChild<SegmentedChoice*>(QStringLiteral("metodo")))
        if (QPushButton* b = m->button(QStringLiteral("quieto")))
            b->click();
    hastaQue([f] { return f->previewAlDia(); });
}

TAMAREL_GALLERY_PAGE(duenoCreditoNuevoError, "dueno-credito-nuevo-error", 1000, 700) {
    devserver::Negocio& n = comoDueno();
    CreditoFormScreen* f = abrirForm(clienteDe(n, "c-12"));
    // A value of 5000 in cuotas is entered so the form reaches its error state. The wait ends only
    // once an error is shown.
    if (auto* c = f->findChild<TextField*>(QStringLiteral("cuotas")))
        c->setText(QStringLiteral("5000"));
    hastaQue([f] { return f->error().has_value(); });
}

TAMAREL_GALLERY_PAGE(duenoCreditoNuevoIncompleto, "dueno-credito-nuevo-incompleto", 1000, 700) {
    devserver::Negocio& n = comoDueno();
    CreditoFormScreen* f = abrirForm(clienteDe(n, "c-12"));
    // Empties the capital and waits for the form to show its error.
    if (auto* c = f->findChild<PesosField*>(QStringLiteral("capital")))
        c->setText(QString());
    hastaQue([f] { return f->error().has_value(); });
}

TAMAREL_GALLERY_PAGE(duenoCreditoEditar, "dueno-credito-editar", 1100, 900) {
    devserver::Negocio& n = comoDueno();
    CreditoFormScreen* f = abrirForm(Json::object(), creditoDe(n, "k-06"));
    if (auto* c = f->findChild<PesosField*>(QStringLiteral("capital")))
        c->setText(QStringLiteral("300000"));
    hastaQue([f] { return f->previewAlDia(); });
}

TAMAREL_GALLERY_PAGE(duenoCreditoEditarQuieto, "dueno-credito-editar-quieto", 600, 1000) {
    devserver::Negocio& n = comoDueno();
    abrirForm(Json::object(), creditoDe(n, "k-07"));
}

TAMAREL_GALLERY_PAGE(duenoCreditoConfirmar, "dueno-credito-confirmar", 1000, 700) {
    devserver::Negocio& n = comoDueno();
    CreditoFormScreen* f = abrirForm(clienteDe(n, "c-12"));
    // Starts the creation's confirmation and leaves it pending for the picture.
    ejecutar(f, f->crear());
}

TAMAREL_GALLERY_PAGE(duenoCreditoConfirmarEdicion, "dueno-credito-confirmar-edicion", 1000, 700) {
    devserver::Negocio& n = comoDueno();
    CreditoFormScreen* f = abrirForm(Json::object(), creditoDe(n, "k-06"));
    if (auto* c = f->findChild<PesosField*>(QStringLiteral("capital")))
        c->setText(QStringLiteral("300000"));
    hastaQue([f] { return f->previewAlDia(); });
    // The save is started only after the preview reflects the new capital of 300000.
    ejecutar(f, f->guardarCambios());
}
