/*
 * Edits a person's name and login name in a modal dialog and sends only what changed. The fields
 * start with the stored values bounded by acotarTexto. cambiosPersona compares what comes back
 * with the stored values to build the PATCH body. editarPersonaDialog then sends that body to
 * /usuarios/<id> and returns the reply.
 */
#include "ui/editar_persona.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "data/api/ruta_api.h"
#include "services.h"
#include "ui/kit/format.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"

namespace tamarel {

using Json = nlohmann::ordered_json;

namespace {

constexpr int kAncho = 380;

// Gives an empty string when the key is missing or its value is not a string, so an absent field
// compares as empty.
QString texto(const Json& mapa, const char* clave) {
    const auto it = mapa.find(clave);
    return it != mapa.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

Json cambiosPersona(const Json& persona, const QString& nombre, const QString& usuario) {
    Json cuerpo = Json::object();
    // A field that still shows the stored text cut, as it was opened, is no change.
    const QString guardadoNombre = texto(persona, "nombre");
    const QString n = nombre.trimmed();
    // Example: stored "Ana", typed " Ana ": trimmed it equals the stored name, so no "nombre" is
    // sent.
    if (n != guardadoNombre && nombre != acotarTexto(guardadoNombre))
        cuerpo["nombre"] = n.toStdString();
    const QString guardadoUsuario = texto(persona, "usuario");
    const QString u = usuario.trimmed();
    // The login is compared in lower case, so typing "ANA" over a stored "ana" sends nothing,
    // while the typed case is what gets sent when it differs.
    if (u.toLower() != guardadoUsuario && usuario != acotarTexto(guardadoUsuario))
        cuerpo["usuario"] = u.toStdString();
    return cuerpo;
}

QCoro::Task<std::optional<Json>> editarPersonaDialog(QWidget* contexto, Json persona, bool propio) {
    QPointer<QWidget> ctx(contexto);
    const QString titulo =
        propio ? QStringLiteral("Mis datos") : QStringLiteral("Editar a ") + texto(persona, "nombre");
    auto* dialogo = new Dialog(titulo);
    dialogo->setObjectName(QStringLiteral("dialogoPersona"));
    dialogo->setContentWidth(kAncho);
    auto* nombre = new TextField(QStringLiteral("Nombre"));
    nombre->setObjectName(QStringLiteral("campoNombre"));
    nombre->setText(acotarTexto(texto(persona, "nombre")));
    auto* usuario = new TextField(QStringLiteral("Usuario para entrar"));
    usuario->setObjectName(QStringLiteral("campoUsuario"));
    usuario->setText(acotarTexto(texto(persona, "usuario")));
    usuario->setSupportText(QStringLiteral("Letras, números, punto o guion"));
    dialogo->content()->addWidget(nombre);
    dialogo->content()->addWidget(usuario);
    dialogo->setInitialFocus(nombre->edit());
    dialogo->addCancel();
    dialogo->addAction(QStringLiteral("Guardar"), ButtonVariant::Filled, [dialogo, nombre, usuario] {
        // Both texts go back as one two-entry list, name first; the size check after the dialog
        // relies on this.
        dialogo->accept(QStringList{nombre->text(), usuario->text()});
    });

    auto respuesta = showModal(ctx, dialogo);
    const auto escrito = resultAs<QStringList>(co_await std::move(respuesta));
    // A cancelled dialog or a destroyed context gives none, and nothing is sent.
    if (!ctx || !escrito || escrito->size() != 2)
        co_return std::nullopt;
    const Json cuerpo = cambiosPersona(persona, escrito->at(0), escrito->at(1));
    if (cuerpo.empty())
        co_return std::nullopt;

    Services* s = Services::instance();
    // The id is passed through codificarSegmento before it becomes part of the path.
    const QString ruta = QStringLiteral("/usuarios/") + codificarSegmento(texto(persona, "id"));
    try {
        auto envio = s->api->patch(ruta, cuerpo);
        Json r = co_await std::move(envio);
        co_return r;
    } catch (...) {
        // The error is shown only while the context widget still exists; in both cases the result
        // is none.
        if (ctx)
            showError(ctx, std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace tamarel
