/*
 * Builds the owner's closing of the whole business's cash. desgloseDueno turns the server's
 * capital figures into signed rows, revisarCuenta checks a typed count against the expected amount
 * with overflow-checked sums, CierresDueno lists the recent closings with a delete action, and
 * cierreDuenoDialog collects the count and posts it. Both the list and the dialog post through
 * enviar, which goes to the session's API and can keep the reply for a later read. A deletion
 * calls the onCambio callback only when its outcome asks for a reread; the dialog hands its
 * outcome back to the caller instead.
 */
#include "ui/owner/cierres_dueno.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "data/api/ruta_api.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/resultado_cuenta.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using owner::comoTexto;
using owner::dialogoEnviado;
using owner::entero;
using owner::Json;

namespace {

constexpr int kAnchoDialogo = 420;
// At most ten rows are listed; closings that legible rejects are skipped and do not count toward
// the ten.
constexpr std::size_t kMostrados = 10;

// The same text serves as RevisionCuenta's error and as the result box's third message, so the
// field check and the box always say the same thing.
QString textoDemasiado() {
    return QStringLiteral("El valor es demasiado grande: revise lo que escribió.");
}

// Minus a magnitude; the most negative amount has no opposite and refuses its record.
std::int64_t menos(std::int64_t v) {
    // In two's complement INT64_MIN has no positive counterpart, so negating it would overflow;
    // the record is refused instead. Any other value is simply negated, e.g. 600000 becomes
    // -600000.
    if (v == INT64_MIN)
        throw RegistroInvalido("cierre del dueño: un total no cabe en 64 bits.");
    return -v;
}

// A closing of the list whose amounts cannot be read is left out of it.
bool legible(const Json& c) {
    // All three amounts must read as integers; "en_cuentas" passes either when owner::esNulo
    // reports it null or when it reads as an integer, so a text value there drops the whole
    // closing.
    for (const char* clave : {"diferencia", "contado", "esperado"})
        if (!entero(c, clave))
            return false;
    return owner::esNulo(c, "en_cuentas") || entero(c, "en_cuentas").has_value();
}

// Throws ArgumentError when there is no session. When `respuesta` is given, the server's reply is
// stored in it, so the dialog can read the stored difference after it closes; a null pointer
// discards the reply.
QCoro::Task<> enviar(QString path, Json body, std::shared_ptr<Json> respuesta) {
    Services* s = Services::instance();
    if (!s)
        throw ArgumentError("No hay sesión.");
    auto envio = s->api->post(std::move(path), std::move(body));
    Json reply = co_await std::move(envio);
    if (respuesta)
        *respuesta = std::move(reply);
}

} // namespace

std::vector<FilaDesglose> desgloseDueno(const Json& datos) {
    // When `datos` is not an object or has no "capital", the capital figures are read from an
    // empty object instead.
    const Json capital = datos.is_object() && datos.contains("capital") ? datos["capital"] : Json::object();
    const char* r = "cierre del dueño";
    // "Bases agregadas" is always the first row, even at 0. Money that left the base is negated.
    // Example: aportes 1000000, prestado 600000, cobrado 200000 and the rest 0 give the rows
    // 1000000, -600000 and 200000.
    std::vector<FilaDesglose> filas{{QStringLiteral("Bases agregadas"), montoDe(capital, "aportes", r)}};
    const std::pair<const char*, std::int64_t> resto[] = {
        {"Préstamos entregados", menos(montoDe(capital, "prestado", r))},
        {"Cobros", montoDe(capital, "cobrado", r)},
        {"Gastos", menos(montoDe(capital, "gastos", r))},
        {"Sueldos pagados", menos(montoDe(capital, "sueldos", r))},
        {"Retiros", menos(montoDe(capital, "retiros", r))},
        {"En manos de los cobradores", menos(montoDe(datos, "enCobradores", r))},
    };
    // Rows whose amount is zero are left out; only the first row is kept regardless.
    for (const auto& [etiqueta, monto] : resto)
        if (monto != 0)
            filas.push_back({QString::fromUtf8(etiqueta), monto});
    return filas;
}

RevisionCuenta revisarCuenta(const PesosField& efectivo, const PesosField& enCuentas, std::int64_t esperado) {
    RevisionCuenta r;
    // Only the cash field decides emptiness: an empty accounts field just counts as 0.
    r.vacio = efectivo.text().trimmed().isEmpty();
    const QString demasiado = textoDemasiado();
    // A refused field ends the check early, so every amount stays at 0 and the result is not
    // guardable.
    if (!efectivo.valido() || !enCuentas.valido()) {
        r.error = demasiado;
        return r;
    }
    r.efectivo = efectivo.montoLeido().value_or(0);
    r.enCuentas = enCuentas.montoLeido().value_or(0);
    // Example: cash 300000 and accounts 100000 against esperado 450000 give contado 400000 and
    // diferencia -50000. If either the sum or the subtraction overflows, the error is set and the
    // result cannot be saved.
    if (__builtin_add_overflow(r.efectivo, r.enCuentas, &r.contado) ||
        __builtin_sub_overflow(r.contado, esperado, &r.diferencia))
        r.error = demasiado;
    return r;
}

CierresDueno::CierresDueno(Json cierres, std::function<void()> onCambio, std::function<void(bool)> ocupado,
                           QWidget* parent)
    : QWidget(parent), _onCambio(std::move(onCambio)), _ocupado(std::move(ocupado)) {
    setObjectName(QStringLiteral("cierresDueno"));
    QVBoxLayout* col = makeColumn(this, 0);
    // A non-array or empty list shows only the placeholder text and leaves `_cierres` empty, so no
    // row can act.
    if (!cierres.is_array() || cierres.empty()) {
        auto* vacio = makeLabel(QStringLiteral("Todavía no ha hecho ningún cierre."), TextStyle::BodyMedium,
                                Tone::Muted, this);
        // Where the rows' texts would start: the list lies in the page's margin.
        vacio->setContentsMargins(PintorFila::kSangria, 0, PintorFila::kSangria, 0);
        col->addWidget(vacio);
        return;
    }
    // The rows have the shape of the page's other lists: the same marks, texts and delete button.
    QVector<EntradaLista> filas;
    // `_cierres` is filled in step with `filas`, so a row's index in the view is the index of its
    // record; skipped closings shift both equally.
    for (std::size_t i = 0; i < cierres.size() && std::size_t(filas.size()) < kMostrados; ++i) {
        const Json& c = cierres[i];
        if (!legible(c))
            continue;
        // legible has already checked this field, so the dereference has a value.
        const std::int64_t dif = *entero(c, "diferencia");
        EntradaLista e{comoTexto(c, "id"), {}, false, {}};
        FilaLista& f = e.fila;
        f.inicio = FilaLista::Inicio::icono;
        // Any nonzero difference, short or over, gets the warning mark in the error color; only an
        // exact closing gets the check.
        f.icono = dif != 0 ? Glyph::warning : Glyph::checkCircle;
        f.rolIcono = dif != 0 ? &ColorRoles::error : &ColorRoles::primary;
        // Only the first ten characters of "fecha" reach fechaCorta.
        f.titulo =
            fechaCorta(comoTexto(c, "fecha").left(10)) + QStringLiteral(" · ") + resultadoCierre(dif, true);
        QStringList sub{QStringLiteral("Contó ") + pesos(*entero(c, "contado")) + QStringLiteral(" de ") +
                        pesos(*entero(c, "esperado"))};
        // A null or zero "en_cuentas" adds no accounts part; only a positive amount is shown.
        if (entero(c, "en_cuentas").value_or(0) > 0)
            sub << pesos(*entero(c, "en_cuentas")) + QStringLiteral(" en cuentas");
        if (const QString nota = comoTexto(c, "nota"); !nota.isEmpty())
            sub << acotarTexto(nota);
        f.lineas = {{sub.join(QStringLiteral(" · ")), Tone::Muted, true}};
        f.accion = QStringLiteral("Eliminar cierre");
        f.iconoAccion = Glyph::del;
        filas.push_back(std::move(e));
        _cierres.push_back(c);
    }
    auto* lista = new Lista(this);
    lista->setObjectName(QStringLiteral("cierres"));
    lista->setAjustarAlContenido(true);
    auto* modelo = new ModeloLista(lista);
    modelo->poner(std::move(filas));
    lista->setModel(modelo);
    // The bounds check drops an action whose row is not in `_cierres`.
    connect(lista, &Lista::accionada, this, [this](const QModelIndex& i) {
        if (i.row() >= 0 && i.row() < static_cast<int>(_cierres.size()))
            ejecutar(this, eliminar(_cierres[static_cast<std::size_t>(i.row())]));
    });
    col->addWidget(lista);
}

QCoro::Task<> CierresDueno::eliminar(Json cierre) {
    auto* d = new owner::DialogoEnvio(QStringLiteral("¿Eliminar este cierre?"),
                                      QStringLiteral("dialogoEliminarCierre"), _ocupado);
    auto* t = makeLabel(QStringLiteral("Cierre del ") + fechaCorta(comoTexto(cierre, "fecha").left(10)) +
                            QStringLiteral(". No cambia ninguna plata; úselo si lo hizo por error."),
                        TextStyle::BodyMedium, Tone::Normal, d);
    t->setWordWrap(true);
    d->content()->addWidget(t);
    // The id goes through codificarSegmento so that its characters cannot alter the path.
    const QString path = QStringLiteral("/capital/cierres/") + codificarSegmento(comoTexto(cierre, "id")) +
                         QStringLiteral("/eliminar");
    d->confirmar(QStringLiteral("Eliminar"), ButtonVariant::Danger,
                 [=]() { return enviar(path, Json::object(), nullptr); });
    // Success and the need to reread are read separately: `fin.releer()` can call onCambio even
    // when the success message is not shown.
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (fin)
        showOk(this, QStringLiteral("Cierre eliminado"));
    if (fin.releer() && _onCambio)
        _onCambio();
}

QCoro::Task<owner::Desenlace> cierreDuenoDialog(QWidget* context, Json datos,
                                                std::function<void(bool)> ocupado) {
    // The context may be destroyed while the dialog is awaited; the QPointer turns that into a
    // null check after each co_await.
    QPointer<QWidget> ctx(context);
    const std::int64_t esperado = montoDe(datos, "esperado", "cierre del dueño");
    const std::int64_t otrosMedios = montoDe(datos, "cobradoOtrosMedios", "cierre del dueño");
    // The breakdown is computed before any widget exists, so a total that menos refuses throws
    // before the dialog is built.
    std::vector<FilaDesglose> desglose = desgloseDueno(datos);
    auto* d = new owner::DialogoEnvio(QStringLiteral("Cierre de caja del dueño"),
                                      QStringLiteral("cierreDueno"), std::move(ocupado));
    d->setContentWidth(kAnchoDialogo);
    d->setScrollable(true);
    QVBoxLayout* c = d->content();
    c->addWidget(makeLabel(QStringLiteral("1. Lo que dice la app"), TextStyle::Strong, Tone::Normal, d));
    c->addWidget(new DesgloseCaja(std::move(desglose), esperado, QStringLiteral("Debería tener"), d));
    c->addSpacing(Space::s);
    c->addWidget(makeLabel(QStringLiteral("2. Cuente su plata"), TextStyle::Strong, Tone::Normal, d));
    auto* guia = makeLabel(QStringLiteral("Toda la plata del negocio que no está prestada: los billetes y lo "
                                          "que tenga en Nequi o el banco."),
                           TextStyle::BodyMedium, Tone::Muted, d);
    guia->setWordWrap(true);
    c->addWidget(guia);
    auto* efectivo = new PesosField(QStringLiteral("Efectivo contado"), true, d);
    efectivo->setObjectName(QStringLiteral("efectivo"));
    c->addWidget(efectivo);
    d->setInitialFocus(efectivo->edit());
    auto* cuentas = new PesosField(QStringLiteral("En Nequi o banco (si tiene)"), false, d);
    cuentas->setObjectName(QStringLiteral("enCuentas"));
    c->addWidget(cuentas);
    // The note about Nequi or transfer payments appears only for an amount of at least 1.
    if (otrosMedios >= 1) {
        auto* l = makeLabel(QStringLiteral("De los cobros, ") + pesos(otrosMedios) +
                                QStringLiteral(" llegaron por Nequi o transferencia."),
                            TextStyle::Note, Tone::Muted, d);
        l->setObjectName(QStringLiteral("otrosMedios"));
        l->setWordWrap(true);
        c->addWidget(l);
    }
    auto* nota = new TextField(QStringLiteral("Nota (opcional)"), d);
    nota->setObjectName(QStringLiteral("nota"));
    c->addWidget(nota);

    const QString demasiado = textoDemasiado();
    const QString revise = QStringLiteral(". Revise si falta registrar un cobro, un préstamo o un gasto.");
    auto* caja = new ResultadoCuenta(
        {resultadoCierre(-kMuestraCuenta) + revise, resultadoCierre(kMuestraCuenta) + revise, demasiado}, d);
    caja->setObjectName(QStringLiteral("resultado"));
    caja->texto()->setObjectName(QStringLiteral("resultadoTexto"));
    c->addWidget(caja);

    // One id for this dialog: a retry after a lost reply cannot store the closing twice.
    const std::string id = owner::nuevoId().toStdString();
    d->sostenerSinRespuesta({efectivo, cuentas, nota});
    auto respuestaServidor = std::make_shared<Json>();
    QPushButton* guardar = d->confirmar(
        QStringLiteral("Guardar cierre"), ButtonVariant::Filled,
        [=]() {
            // The body is built when the button is pressed, from a fresh check, so it sends the
            // amounts read at that moment; the note is sent only when it is non-empty after
            // trimming.
            Json body = d->cuerpo([&] {
                const RevisionCuenta r = revisarCuenta(*efectivo, *cuentas, esperado);
                Json b{{"id", id}, {"efectivo", r.efectivo}, {"enCuentas", r.enCuentas}};
                if (const QString n = nota->text().trimmed(); !n.isEmpty())
                    b["nota"] = n.toStdString();
                return b;
            });
            return enviar(QStringLiteral("/capital/cierres"), std::move(body), respuestaServidor);
        },
        [=] { return revisarCuenta(*efectivo, *cuentas, esperado).guardable(); });
    guardar->setObjectName(QStringLiteral("guardarCierre"));
    // Hides the result while the cash field is empty with no error, or while a field is invalid;
    // otherwise shows the error, "Cuadra exacto" at a zero difference, or the difference followed
    // by the hint, e.g. resultadoCierre(-50000) plus `revise`.
    auto actualizar = [=] {
        d->revisar();
        const RevisionCuenta r = revisarCuenta(*efectivo, *cuentas, esperado);
        // An amount a field refuses is named under that field alone.
        if ((r.vacio && !r.error) || !camposValidos(d)) {
            caja->ocultar();
            return;
        }
        const bool exacto = !r.error && r.diferencia == 0;
        caja->mostrar(exacto, r.error  ? *r.error
                              : exacto ? QStringLiteral("Cuadra exacto")
                                       : resultadoCierre(r.diferencia) + revise);
    };
    // Only the two amount fields trigger the check; the note does not affect the result.
    QObject::connect(efectivo, &TextField::textChanged, d, actualizar);
    QObject::connect(cuentas, &TextField::textChanged, d, actualizar);
    // If the context was destroyed in the meantime, an empty outcome is returned and the dialog is
    // never shown.
    if (!ctx)
        co_return owner::Desenlace{};
    auto respuesta = owner::dialogoEnviado(context, d);
    const owner::Desenlace fin = co_await std::move(respuesta);
    if (!ctx || !fin)
        co_return fin;
    // Stored all the same; a difference that cannot be read is never told as "Cuadró exacto".
    owner::confirmarConCifras(ctx, [&] {
        return QStringLiteral("Cierre guardado: ") +
               resultadoCierre(montoDe(*respuestaServidor, "diferencia", "cierre guardado"), true);
    });
    co_return fin;
}

} // namespace tamarel
