/*
 * Runs the owner's actions on one expense. accionesGasto reads the expense by id and refuses a
 * record whose amount is not a 64-bit integer or that was already annulled. Otherwise it offers
 * "editar" and "eliminar" in a bottom sheet and passes the same JSON record to editar or borrar.
 * Each of those builds an owner::DialogoEnvio whose confirm callback posts to the expense's
 * /editar or /eliminar route through enviar. After the modal closes it shows a confirmation and
 * returns the kind of change. A QPointer to the context widget is checked after every await, and
 * any dismissal yields nullopt.
 */
#include "ui/owner/acciones_gasto.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "data/api/ruta_api.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/responsive_wrap.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using owner::comoTexto;
using owner::entero;
using owner::Json;

namespace {

// The width of the edit dialog's content.
constexpr int kAnchoDialogo = 400;
// The tile width handed to ResponsiveWrap for the category chips, which sets how many fit on a
// row.
constexpr int kAnchoChip = 110;

// The categories always offered; a record's own category that is not in this list is appended
// after them.
const char* const kCategorias[] = {"Gasolina", "Comida", "Almuerzo", "Transporte", "Recargas", "Otro"};

// The path and body are taken by value so they outlive the suspension. The server's reply is
// discarded, and the call throws ArgumentError when there is no Services instance.
QCoro::Task<> enviar(QString path, Json body) {
    Services* s = Services::instance();
    if (!s)
        throw ArgumentError("No hay sesión.");
    auto envio = s->api->post(std::move(path), std::move(body));
    co_await std::move(envio);
}

// The id goes through codificarSegmento before it is placed: rutaGasto("7", "/editar") gives
// "/gastos/7/editar", and the empty suffix gives "/gastos/7", which accionesGasto reads.
QString rutaGasto(const QString& id, const char* sufijo) {
    return QStringLiteral("/gastos/") + codificarSegmento(id) + QString::fromLatin1(sufijo);
}

QCoro::Task<std::optional<CambioGasto>> editar(QPointer<QWidget> ctx, Json g) {
    const QString id = comoTexto(g, "id");
    auto* d = new owner::DialogoEnvio(QStringLiteral("Editar el gasto"), QStringLiteral("editarGasto"));
    d->setContentWidth(kAnchoDialogo);
    d->setScrollable(true);
    QStringList categorias;
    for (const char* c : kCategorias)
        categorias << QString::fromUtf8(c);
    const QString propia = comoTexto(g, "categoria");
    // An empty category adds nothing, and then no chip starts checked.
    if (!propia.isEmpty() && !categorias.contains(propia))
        categorias << propia;
    // The choice is shared between every chip's click handler and the confirm callback, which
    // reads it when the dialog is sent.
    auto elegida = std::make_shared<QString>(propia);
    QList<QWidget*> tiles;
    QList<Chip*> lista;
    for (const QString& c : categorias) {
        auto* chip = new Chip(c);
        chip->setObjectName(QStringLiteral("categoria"));
        // Only the chip equal to the stored category starts checked.
        chip->setChecked(c == *elegida);
        lista << chip;
        tiles << chip;
    }
    auto* chips = new ResponsiveWrap(tiles, kAnchoChip, d);
    chips->setObjectName(QStringLiteral("categorias"));
    // Each handler captures its own chip, the whole list and its category. A click stores that
    // category and unchecks every other chip, so the chips act as one single-choice group.
    for (qsizetype i = 0; i < lista.size(); ++i)
        // The category itself, not the chip's text: a long one is shown cut.
        QObject::connect(lista[i], &QPushButton::clicked, d,
                         [chip = lista[i], lista, elegida, c = categorias[i]] {
                             *elegida = c;
                             for (Chip* otro : lista)
                                 otro->setChecked(otro == chip);
                         });
    d->content()->addWidget(chips);
    auto* monto = new PesosField(QStringLiteral("Monto"), true, d);
    monto->setObjectName(QStringLiteral("monto"));
    // accionesGasto already refuses records without a readable amount, so the 0 fallback is not
    // reached through it.
    monto->setText(pesosCampo(entero(g, "monto").value_or(0)));
    d->content()->addWidget(monto);
    d->setInitialFocus(monto->edit());
    auto* nota = new TextField(QStringLiteral("Nota (opcional)"), d);
    nota->setObjectName(QStringLiteral("nota"));
    const QString notaGuardada = comoTexto(g, "nota");
    // The field shows the note cut by acotarTexto. The full stored note is kept beside it, and on
    // submit both go to owner::devuelto before trimming.
    nota->setText(acotarTexto(notaGuardada));
    d->content()->addWidget(nota);
    // Only the first ten characters of the stored date go to the date field.
    auto* fecha = new FechaCampo(comoTexto(g, "fecha").left(10), QStringLiteral("Fecha del gasto"), d);
    fecha->setObjectName(QStringLiteral("fecha"));
    d->content()->addWidget(fecha);
    // Starts visible; revisar below hides or shows it from the field's state.
    auto* aviso = makeLabel(QStringLiteral("Escriba el monto del gasto."), TextStyle::Note, Tone::Error, d);
    aviso->setObjectName(QStringLiteral("avisoMonto"));
    d->content()->addWidget(aviso);
    // The submit records the amount it sent, so the success message after the dialog closes can
    // name it without reading the dialog's widgets.
    auto enviado = std::make_shared<std::int64_t>(0);
    QPushButton* guardar = d->confirmar(
        QStringLiteral("Guardar"), ButtonVariant::Filled,
        [=]() {
            // A note that is empty after trimming is sent as JSON null.
            const QString n = owner::devuelto(nota->text(), notaGuardada).trimmed();
            *enviado = monto->monto();
            Json body{{"monto", *enviado},
                      {"categoria", elegida->toStdString()},
                      {"fecha", fecha->fecha().toStdString()},
                      {"nota", n.isEmpty() ? Json(nullptr) : Json(n.toStdString())}};
            return enviar(rutaGasto(id, "/editar"), std::move(body));
        },
        [monto] { return monto->monto() > 0; });
    guardar->setObjectName(QStringLiteral("guardar"));
    // revisar runs the dialog's own check and then the notice: the notice shows only when the
    // field accepts its text but the amount is zero or less. It runs once here to set the first
    // state, and again on each change of text.
    auto revisar = [=] {
        d->revisar();
        // A refused amount is named by its field alone.
        aviso->setVisible(monto->valido() && monto->monto() <= 0);
    };
    revisar();
    QObject::connect(monto, &TextField::textChanged, d, revisar);
    // A context destroyed during setup means the dialog is never shown.
    if (!ctx)
        co_return std::nullopt;
    auto respuesta = showModalFor<bool>(ctx, d);
    const std::optional<bool> ok = co_await std::move(respuesta);
    // Anything but true, such as a closed or cancelled dialog, returns nullopt with no message.
    if (ok != true)
        co_return std::nullopt;
    if (ctx)
        showOk(ctx, QStringLiteral("Gasto actualizado: ") + pesos(*enviado));
    co_return CambioGasto::editado;
}

QCoro::Task<std::optional<CambioGasto>> borrar(QPointer<QWidget> ctx, Json g) {
    auto* d = new owner::DialogoEnvio(QStringLiteral("¿Eliminar el gasto?"), QStringLiteral("eliminarGasto"));
    // The confirmation sentence names the category, amount, long date and collector, each cut by
    // acotarTexto where it is free text.
    auto* t = makeLabel(acotarTexto(comoTexto(g, "categoria")) + QStringLiteral(" de ") +
                            pesos(entero(g, "monto").value_or(0)) + QStringLiteral(" del ") +
                            fechaLarga(comoTexto(g, "fecha").left(10)) +
                            QStringLiteral(". El dinero vuelve a la caja de ") +
                            acotarTexto(comoTexto(g, "cobrador")) + QStringLiteral(". No se puede deshacer."),
                        TextStyle::BodyMedium, Tone::Normal, d);
    t->setWordWrap(true);
    d->content()->addWidget(t);
    // The path is built before the callback, so the lambda carries only a string and not the whole
    // record.
    const QString path = rutaGasto(comoTexto(g, "id"), "/eliminar");
    d->confirmar(QStringLiteral("Eliminar"), ButtonVariant::Danger,
                 [=]() { return enviar(path, Json::object()); });
    if (!ctx)
        co_return std::nullopt;
    auto respuesta = showModalFor<bool>(ctx, d);
    const std::optional<bool> ok = co_await std::move(respuesta);
    if (ok != true)
        co_return std::nullopt;
    if (ctx)
        showOk(ctx, QStringLiteral("Gasto eliminado"));
    co_return CambioGasto::eliminado;
}

} // namespace

// Any value other than editado gives the eliminado text.
QString textoCambio(CambioGasto cambio) {
    return cambio == CambioGasto::editado ? QStringLiteral("CambioGasto.editado")
                                          : QStringLiteral("CambioGasto.eliminado");
}

QCoro::Task<std::optional<CambioGasto>> accionesGasto(QWidget* context, QString gastoId) {
    QPointer<QWidget> ctx(context);
    Services* s = Services::instance();
    if (!s)
        co_return std::nullopt;
    Json g;
    try {
        // A failed read is shown only while the context still lives, and the action ends with
        // nullopt either way.
        auto lectura = s->api->get(rutaGasto(gastoId, ""));
        g = co_await std::move(lectura);
    } catch (...) {
        if (ctx)
            showError(ctx, std::current_exception());
        co_return std::nullopt;
    }
    if (!ctx)
        co_return std::nullopt;
    // The expense is the sheet's one record: an amount that cannot be read is never shown as $ 0.
    if (!owner::entero(g, "monto")) {
        showError(ctx, RegistroInvalido("gasto: \"monto\" no es un entero de 64 bits."));
        co_return std::nullopt;
    }
    // A non-null "anulado_en" marks an annulled expense, and the owner is sent to the one that
    // replaced it.
    if (!owner::esNulo(g, "anulado_en")) {
        showError(ctx, ArgumentError("Este gasto ya fue corregido antes: edite el gasto que lo reemplazó."));
        co_return std::nullopt;
    }
    auto* sheet = new BottomSheet;
    sheet->setObjectName(QStringLiteral("hojaGasto"));
    // The sheet's subtitle is the long date and the collector, then the note if there is one,
    // joined with " · ".
    QStringList detalle{fechaLarga(comoTexto(g, "fecha").left(10)), acotarTexto(comoTexto(g, "cobrador"))};
    if (const QString nota = comoTexto(g, "nota"); !nota.isEmpty())
        detalle << acotarTexto(nota);
    sheet->setTitulo(acotarTexto(comoTexto(g, "categoria")) + QStringLiteral(" de ") +
                         pesos(entero(g, "monto").value_or(0)),
                     detalle.join(QStringLiteral(" · ")));
    sheet
        ->agregarOpcion(QStringLiteral("editar"), Glyph::edit, QStringLiteral("Editar el gasto"),
                        QStringLiteral("Monto, categoría, nota o fecha. La caja se actualiza sola."))
        ->setObjectName(QStringLiteral("editar"));
    sheet
        ->agregarOpcion(QStringLiteral("eliminar"), Glyph::del, QStringLiteral("Eliminar el gasto"),
                        QStringLiteral("Desaparece de la caja y de las métricas."), true)
        ->setObjectName(QStringLiteral("eliminar"));
    // The sheet returns the key of the chosen option; dismissing it gives nullopt.
    auto hoja = showModalFor<QString>(ctx, sheet);
    const std::optional<QString> eleccion = co_await std::move(hoja);
    if (!ctx || !eleccion)
        co_return std::nullopt;
    // Any choice other than "editar" goes to borrar.
    if (*eleccion == QLatin1String("editar")) {
        auto e = editar(ctx, g);
        co_return co_await std::move(e);
    }
    auto b = borrar(ctx, g);
    co_return co_await std::move(b);
}

} // namespace tamarel
