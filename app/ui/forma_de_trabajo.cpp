/*
 * A card with two radio-style rows choosing whether the owner works alone or with collectors.
 * _mostrar paints the rows from the registry's trabajaSolo notifier and the _ocupado flag. A click
 * calls cambiar, which disables both rows, sends the choice to the server, stores the server's
 * answer with guardarModo and enables the rows again. The notifier's changed signal repaints the
 * card, so the marked row follows the stored value, not the click.
 */
#include "ui/forma_de_trabajo.h"

#include <QPointer>
#include <QVBoxLayout>

#include "data/api/api_client.h"
#include "services.h"
#include "ui/kit/messages.h"
#include "ui/perfil_iconos.h"

namespace tamarel {

FormaDeTrabajo::FormaDeTrabajo(QWidget* parent) : Card(Card::Variant::Outlined, parent) {
    setObjectName(QStringLiteral("formaDeTrabajo"));
    content()->setContentsMargins(0, Space::xs, 0, Space::xs);
    content()->setSpacing(0);
    _solo =
        new ListRow(QStringLiteral("Trabajo solo"),
                    QStringLiteral("Usted cobra y presta desde el celular. Sin cobradores, caja ni cierres: "
                                   "todo va directo a su capital."));
    _solo->setObjectName(QStringLiteral("trabajoSolo"));
    _conCobradores =
        new ListRow(QStringLiteral("Tengo cobradores"),
                    QStringLiteral("Cada cobrador tiene su ruta, su caja y su cierre diario. Las rutas "
                                   "sin cobrador las trabaja usted."));
    _conCobradores->setObjectName(QStringLiteral("tengoCobradores"));
    for (ListRow* fila : {_solo, _conCobradores}) {
        fila->setClickable(true);
        // The accessible description marks each clickable row as a radio for assistive tools.
        fila->setAccessibleDescription(QStringLiteral("radio"));
        content()->addWidget(fila);
    }
    connect(_solo, &ListRow::clicked, this, [this] { cambiar(true); });
    connect(_conCobradores, &ListRow::clicked, this, [this] { cambiar(false); });
    // Without the registry the card shows "Tengo cobradores" as chosen, and cambiar returns at
    // once.
    if (Services* s = Services::instance())
        connect(&s->trabajaSolo, &Notifier::changed, this, &FormaDeTrabajo::_mostrar);
    _mostrar();
}

void FormaDeTrabajo::_mostrar() {
    Services* s = Services::instance();
    const bool solo = s && s->trabajaSolo.value();
    _solo->setLeading(solo ? GlyphPerfil::radioOn : GlyphPerfil::radioOff,
                      solo ? &ColorRoles::primary : &ColorRoles::onSurfaceVariant);
    _conCobradores->setLeading(!solo ? GlyphPerfil::radioOn : GlyphPerfil::radioOff,
                               !solo ? &ColorRoles::primary : &ColorRoles::onSurfaceVariant);
    _solo->setProperty("seleccionado", solo);
    _conCobradores->setProperty("seleccionado", !solo);
    _solo->setEnabled(!_ocupado);
    _conCobradores->setEnabled(!_ocupado);
}

QCoro::Task<> FormaDeTrabajo::cambiar(bool valor) {
    Services* s = Services::instance();
    // A click on the row already chosen, or during a send, does nothing.
    if (!s || _ocupado || valor == s->trabajaSolo.value())
        co_return;
    // The card may be destroyed while the request or the store is awaited; every later use of this
    // is checked against the guard.
    QPointer<FormaDeTrabajo> self(this);
    _ocupado = true;
    _mostrar();
    emit ocupadoCambiado(true);
    try {
        auto envio = s->api->patch(QStringLiteral("/negocio/modo"), Json{{"trabajaSolo", valor}});
        const Json respuesta = co_await std::move(envio);
        // The reply, not the choice, decides what is stored and said.
        const auto it = respuesta.find("trabajaSolo");
        // A missing or non-boolean field reads as false, that is, working with collectors.
        const bool guardado = it != respuesta.end() && it->is_boolean() && it->get<bool>();
        // Stored even when the card is already gone; only the message depends on it.
        co_await s->guardarModo(guardado);
        if (self)
            showOk(this, guardado ? QStringLiteral("Ahora trabaja solo")
                                  : QStringLiteral("Ahora puede agregar cobradores en Equipo"));
    } catch (...) {
        if (self)
            showError(this, std::current_exception());
    }
    // Success and failure both end here, so the rows are enabled again and listeners hear that the
    // send ended.
    if (self) {
        _ocupado = false;
        _mostrar();
        emit ocupadoCambiado(false);
    }
}

} // namespace tamarel
