/*
 * Shows one client's record: the app bar holds an edit action and a menu to deactivate or
 * reactivate and, for the owner, to delete; the page shows the client's non-empty details and an
 * asynchronously loaded list of credits. _construir rebuilds the page from `_cliente` whenever the
 * record changes, reusing the one credits AsyncView and the one ModeloCreditos so loaded rows are
 * kept. The writes in cambiarActivo and eliminar mark the screen busy through _ponerOcupado, which
 * disables every action while a request is in flight. Editing and new credits open forms on the
 * Navigator and reread from the server when the form saved or lost its reply.
 */
#include "ui/owner/cliente_detalle_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/api/ruta_api.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/owner/boton_flotante.h"
#include "ui/owner/cliente_form_screen.h"
#include "ui/owner/credito_admin_screen.h"
#include "ui/owner/credito_form_screen.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/iconos_owner.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using owner::comoTexto;
using owner::dialogoEnviado;

namespace {

constexpr int kAltoCreditos = 420;
constexpr int kAnchoEliminar = 420;
constexpr int kIcono = 24;

QString ruta(const ClienteDetalleScreen::Json& cliente, const char* sufijo = "") {
    return QStringLiteral("/clientes/") + codificarSegmento(comoTexto(cliente, "id")) +
           QString::fromLatin1(sufijo);
}

} // namespace

// The client's credits: each row is made when it is shown, so that a client with thousands of
// credits opens as fast as they are read.
class ModeloCreditos : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The shared vector is kept as given and only the positions of readable credits are
    // recomputed; a null pointer gives zero rows. The reset tells every view over this model to
    // reread it.
    void poner(ClienteDetalleScreen::Creditos creditos) {
        beginResetModel();
        _creditos = std::move(creditos);
        _legibles.clear();
        if (_creditos)
            for (std::size_t i = 0; i < _creditos->size(); ++i)
                if (legible((*_creditos)[i]))
                    _legibles.push_back(i);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(_legibles.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Rows past `rowCount()` return nothing, which also covers a model with no credits.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        // A view row maps through `_legibles` to the record's position. Example: if the credit at
        // position 1 is unreadable, `_legibles` is {0, 2, ...} and row 1 shows position 2.
        const ClienteDetalleScreen::Json& k = (*_creditos)[_legibles[static_cast<std::size_t>(index.row())]];
        switch (role) {
        // The key is the credit's id; activation opens the credit by it.
        case RolLista::clave:
            return comoTexto(k, "id");
        case RolLista::lineas:
            return 1;
        case RolLista::actua:
            return true;
        case RolLista::fila:
            // The row is built anew on each request rather than cached, so only the rows that are
            // asked for are ever built.
            return QVariant::fromValue(fila(k));
        case Qt::DisplayRole:
            return fila(k).titulo;
        case Qt::AccessibleTextRole:
            return ModeloLista::textoAccesible(fila(k));
        default:
            return {};
        }
    }

    // A credit whose row would show a figure the server did not send is left out alone.
    static bool legible(const ClienteDetalleScreen::Json& k) {
        // A "quieto" credit shows only its capital, so it needs no "total"; every other method
        // must have one.
        const bool quieto = comoTexto(k, "metodo") == QLatin1String("quieto");
        return owner::terminosLegibles(k) && (quieto || owner::entero(k, "total").has_value());
    }

    static FilaLista fila(const ClienteDetalleScreen::Json& k) {
        const QString estado = acotarTexto(comoTexto(k, "estado"));
        const std::int64_t capital = *owner::entero(k, "capital");
        const bool activo = estado == QLatin1String("activo");
        FilaLista f;
        f.inicio = FilaLista::Inicio::icono;
        f.icono = activo ? owner::Icono::credito : owner::Icono::hecho;
        f.rolIcono = activo ? &ColorRoles::primary : &ColorRoles::onSurfaceVariant;
        // A "quieto" credit shows just its capital; others show capital, an arrow and total, e.g.
        // capital 100000 and total 120000 as both amounts in pesos joined by the arrow.
        f.titulo = comoTexto(k, "metodo") == QLatin1String("quieto")
                       ? pesos(capital)
                       : pesos(capital) + QStringLiteral(" → ") + pesos(*owner::entero(k, "total"));
        // A missing number of installments or rate is passed to condiciones as 0.
        f.lineas.push_back(
            {acotarTexto(condiciones(comoTexto(k, "frecuencia"), comoTexto(k, "metodo"),
                                     static_cast<int>(owner::entero(k, "num_cuotas").value_or(0)),
                                     owner::entero(k, "tasa_bps").value_or(0)) +
                         QStringLiteral(" · desde ") + fechaCorta(comoTexto(k, "fecha_inicio"))),
             Tone::Muted});
        // The state text is shown as the row's value, in the primary tone only when it is
        // "activo".
        f.valor = estado;
        f.tonoValor = activo ? Tone::Primary : Tone::Muted;
        return f;
    }

private:
    ClienteDetalleScreen::Creditos _creditos;
    std::vector<std::size_t> _legibles; // positions in `_creditos` of the rows shown
};

ClienteDetalleScreen::ClienteDetalleScreen(Json cliente, QWidget* parent)
    : Screen(parent), _cliente(std::move(cliente)) {
    setObjectName(QStringLiteral("clienteDetalle"));
    AppBar* bar = appBar();
    // The action runs editar as a task tied to this screen through ejecutar.
    _editar = bar->addAction(Glyph::edit, QStringLiteral("Editar"), [this] { ejecutar(this, editar()); });
    _editar->setObjectName(QStringLiteral("editarCliente"));
    auto* boton = new QToolButton(bar);
    boton->setObjectName(QStringLiteral("menuCliente"));
    boton->setIcon(glyphIcon(Glyph::moreVert));
    boton->setIconSize({kIcono, kIcono});
    setPlainToolTip(boton, QStringLiteral("Más opciones"));
    _menu = new QMenu(boton);
    // The action's data string picks the operation: "eliminar" deletes; anything else changes the
    // state, reactivating only for "activar".
    connect(_menu, &QMenu::triggered, this, [this](QAction* a) {
        const QString v = a->data().toString();
        if (v == QLatin1String("eliminar"))
            ejecutar(this, eliminar());
        else
            ejecutar(this, cambiarActivo(v == QLatin1String("activar")));
    });
    connect(boton, &QToolButton::clicked, _menu, [boton, this] {
        // The menu opens under the button with its right edge aligned to the button's: x is the
        // button's width minus the menu's width.
        _menu->popup(boton->mapToGlobal(QPoint(boton->width() - _menu->sizeHint().width(), boton->height())));
    });
    bar->addWidget(boton);

    _modeloCreditos = new ModeloCreditos(this);
    QPointer<ClienteDetalleScreen> self(this);
    const QString id = comoTexto(_cliente, "id");
    // The loader captures only the id, not the screen. Without a session it yields an empty list,
    // which shows the "no credits" label.
    _creditos = new AsyncView<Creditos>(
        [id]() -> QCoro::Task<Creditos> {
            Services* s = Services::instance();
            if (!s)
                co_return std::make_shared<const std::vector<Json>>();
            auto lectura = s->api->getList(QStringLiteral("/creditos?clienteId=") + codificarConsulta(id));
            co_return std::make_shared<const std::vector<Json>>(co_await std::move(lectura));
        },
        [self](QWidget* lugar, const Creditos& creditos, auto) -> QWidget* {
            return self ? self->_listaCreditos(lugar, creditos) : new QWidget;
        });
    _creditos->setObjectName(QStringLiteral("creditosCliente"));
    // A box 420 high at most: a few credits leave no empty band for the page to scroll over.
    _creditos->setMaximumHeight(kAltoCreditos);

    _flotante = owner::botonFlotante(this, Glyph::add, QStringLiteral("Nuevo crédito"));
    _flotante->setObjectName(QStringLiteral("nuevoCredito"));
    connect(_flotante, &QPushButton::clicked, this, [this] { ejecutar(this, _nuevoCredito()); });
    _construir();
}

void ClienteDetalleScreen::_construir() {
    // The client counts as active unless owner::booleano reports false for "activo".
    const bool activo = owner::booleano(_cliente, "activo") != false;
    appBar()->setTitle(acotarTexto(comoTexto(_cliente, "nombre")));
    // The menu is rebuilt on each call so it offers only the opposite of the current state, and
    // deletion only to the owner.
    _menu->clear();
    if (activo)
        _menu->addAction(QStringLiteral("Desactivar cliente"))->setData(QStringLiteral("desactivar"));
    else
        _menu->addAction(QStringLiteral("Reactivar cliente"))->setData(QStringLiteral("activar"));
    if (owner::esDueno())
        _menu->addAction(QStringLiteral("Eliminar cliente"))->setData(QStringLiteral("eliminar"));
    // An inactive client cannot get a new credit, so the floating button is hidden.
    _flotante->setVisible(activo);

    // The scroll area is made once. On later calls the credits view is detached first, so that
    // replacing the old page does not take the view with it.
    if (!_area) {
        _area = new PaginaDesplazable(this);
        _area->setObjectName(QStringLiteral("paginaCliente"));
        _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The floating button's room: it covers no credit and no scroll bar.
        _area->reservarAbajo(owner::kEspacioFlotante);
        body()->addWidget(_area, 1);
    } else {
        // The credits list outlives the page it stands on: it keeps its loaded rows.
        _creditos->setParent(nullptr);
    }
    // The page is made around its empty column, so that each widget is made in its place.
    auto* contenido = new QWidget;
    QWidget* pagina = centrarContenido(contenido);
    QVBoxLayout* col = makeColumn(contenido, Space::m);
    col->setContentsMargins(Space::l, Space::l, Space::l, Space::l);
    // An inactive client gets a card at the top with its own Reactivar button.
    if (!activo) {
        auto* card = new Card(Card::Variant::Filled, contenido);
        card->setObjectName(QStringLiteral("clienteDesactivado"));
        auto* fila = makeRow(Space::m);
        fila->addWidget(makeLabel(QStringLiteral("Cliente desactivado"), TextStyle::TitleSmall), 1);
        auto* reactivar = makeButton(QStringLiteral("Reactivar"), ButtonVariant::Tonal, card);
        reactivar->setObjectName(QStringLiteral("reactivar"));
        connect(reactivar, &QPushButton::clicked, this, [this] { ejecutar(this, cambiarActivo(true)); });
        fila->addWidget(reactivar);
        card->content()->addLayout(fila);
        col->addWidget(card);
    }
    const std::pair<const char*, const char*> datos[] = {{"Cédula", "documento"},
                                                         {"Teléfono", "telefono"},
                                                         {"Dirección", "direccion"},
                                                         {"Barrio", "barrio"},
                                                         {"Notas", "notas"}};
    auto* card = new Card(Card::Variant::Outlined, contenido);
    card->setObjectName(QStringLiteral("datosCliente"));
    int lineas = 0;
    // Details that are missing or empty are skipped; when none remain the card is deleted instead
    // of showing empty.
    for (const auto& [etiqueta, key] : datos) {
        auto valor = owner::texto(_cliente, key);
        if (!valor || valor->isEmpty())
            continue;
        auto* fila = makeRow(Space::xs);
        fila->addWidget(
            makeLabel(QString::fromUtf8(etiqueta) + QStringLiteral(":"), TextStyle::BodyMedium, Tone::Muted));
        auto* v = makeLabel(acotarTexto(*valor), TextStyle::BodyMedium);
        v->setWordWrap(true);
        fila->addWidget(v, 1);
        card->content()->addLayout(fila);
        ++lineas;
    }
    if (lineas > 0)
        col->addWidget(card);
    else
        delete card;
    col->addWidget(makeLabel(QStringLiteral("Créditos"), TextStyle::TitleMedium));
    // Qt hides a widget when it is detached from its parent, so the view has to be shown again
    // once it is in the new column.
    col->addWidget(_creditos);
    _creditos->show();
    col->addStretch();
    _contenido = pagina;
    _area->ponerPagina(pagina);
    // Reapplies the busy state to the controls just built, such as a new Reactivar button.
    _ponerOcupado(_ocupado);
}

void ClienteDetalleScreen::_ponerOcupado(bool ocupado) {
    _ocupado = ocupado;
    // While the client's state is being changed, nothing starts from the state shown.
    _menu->setEnabled(!ocupado);
    _editar->setEnabled(!ocupado);
    _flotante->setEnabled(!ocupado);
    // Reactivar buttons are found by object name, since the page that holds them is rebuilt.
    for (auto* b : findChildren<QPushButton*>(QStringLiteral("reactivar")))
        b->setEnabled(!ocupado);
}

QWidget* ClienteDetalleScreen::_listaCreditos(QWidget* lugar, const Creditos& creditosPtr) {
    const std::vector<Json>& creditos = *creditosPtr;
    // An empty list gets a centered label and leaves the model untouched.
    if (creditos.empty()) {
        auto* l = makeLabel(QStringLiteral("Este cliente no tiene créditos."), TextStyle::BodyLarge,
                            Tone::Muted, lugar);
        l->setObjectName(QStringLiteral("sinCreditos"));
        l->setAlignment(Qt::AlignCenter);
        return l;
    }
    // The view takes its rows' height and scrolls inside the box past it; each load gives a new
    // view over the one model, made in its place.
    _modeloCreditos->poner(creditosPtr);
    auto* lista = new Lista(lugar);
    lista->setObjectName(QStringLiteral("creditos"));
    lista->setAltoMaximo(kAltoCreditos);
    // The box is at least as high as its loading page: the rows stand at its top, under their title.
    if (QLayout* caja = lugar->layout())
        caja->setAlignment(Qt::AlignTop);
    lista->setModel(_modeloCreditos);
    // Activation opens the credit by its id, read from the row's key.
    connect(lista, &Lista::activada, this, [this](const QModelIndex& i) {
        ejecutar(this, _abrirCredito(i.data(RolLista::clave).toString()));
    });
    return lista;
}

QCoro::Task<> ClienteDetalleScreen::_abrirCredito(QString id) {
    QPointer<ClienteDetalleScreen> self(this);
    Navigator* nav = navigator();
    if (!nav)
        co_return;
    // Opens the credit's admin screen and waits for it to close; the credits are reloaded only if
    // this screen still exists.
    auto abierto = nav->push(new CreditoAdminScreen(id));
    co_await std::move(abierto);
    if (self)
        co_await self->_creditos->recargar();
}

QCoro::Task<> ClienteDetalleScreen::_nuevoCredito() {
    QPointer<ClienteDetalleScreen> self(this);
    Navigator* nav = navigator();
    // While a state change is in flight, no new credit can start from the state shown.
    if (_ocupado)
        co_return;
    if (!nav)
        co_return;
    auto* form = new CreditoFormScreen(_cliente, std::nullopt);
    // A credit whose reply was lost may be there: the page shows what the server holds.
    const std::shared_ptr<const bool> sinRespuesta = form->sinRespuesta();
    auto abierto = nav->pushFor<bool>(form);
    const std::optional<bool> guardado = co_await std::move(abierto);
    // Reload when the form saved or when its reply was lost; a cancelled form changes nothing.
    if (self && (guardado == true || *sinRespuesta)) {
        recargar();
        _creditos->setKey(clave());
    }
}

QCoro::Task<> ClienteDetalleScreen::cambiarActivo(bool activo) {
    QPointer<ClienteDetalleScreen> self(this);
    Services* s = Services::instance();
    // Without a session, or while busy, nothing happens.
    if (!s || _ocupado)
        co_return;
    const QString nombre = acotarTexto(comoTexto(_cliente, "nombre"));
    // Only deactivation asks first; reactivating is sent at once.
    if (!activo) {
        auto pregunta =
            confirmar(this, QStringLiteral("¿Desactivar a ") + nombre + QStringLiteral("?"),
                      QStringLiteral("Deja de aparecer en las listas y no se le puede prestar. Sus "
                                     "créditos y pagos se conservan, y lo puede reactivar cuando "
                                     "quiera.\n\nSolo se puede desactivar si no tiene un crédito activo."),
                      QStringLiteral("Desactivar"));
        const bool seguir = co_await std::move(pregunta);
        if (!self || !seguir)
            co_return;
    }
    _ponerOcupado(true);
    try {
        Json body = Json::object();
        body["activo"] = activo;
        auto envio = s->api->patch(ruta(_cliente), body);
        Json nuevo = co_await std::move(envio);
        if (!self)
            co_return;
        // `_ocupado` is cleared before the rebuild because _construir ends with
        // `_ponerOcupado(_ocupado)`, which then enables the new controls.
        _ocupado = false;
        // A reply that carries an id replaces the whole record; otherwise only "activo" is changed
        // in the local copy.
        if (nuevo.is_object() && nuevo.contains("id"))
            _cliente = std::move(nuevo);
        else
            _cliente["activo"] = activo;
        _construir();
        showOk(this, activo ? QStringLiteral("Cliente reactivado") : QStringLiteral("Cliente desactivado"));
    } catch (...) {
        if (!self)
            co_return;
        _ponerOcupado(false);
        showError(this, std::current_exception());
    }
}

QCoro::Task<> ClienteDetalleScreen::eliminar() {
    QPointer<ClienteDetalleScreen> self(this);
    Services* s = Services::instance();
    // The owner check is repeated here as well as in the menu, so a call from elsewhere does
    // nothing for others.
    if (!s || _ocupado || !owner::esDueno())
        co_return;
    const QString nombre = acotarTexto(comoTexto(_cliente, "nombre"));
    auto* dialogo = new Dialog(QStringLiteral("¿Eliminar a ") + nombre + QStringLiteral("?"));
    dialogo->setObjectName(QStringLiteral("dialogoEliminarCliente"));
    dialogo->setContentWidth(kAnchoEliminar);
    dialogo->setScrollable(true);
    dialogo->content()->addWidget(new IconView(Glyph::warning, kIcono * 2, &ColorRoles::error, dialogo), 0,
                                  Qt::AlignHCenter);
    for (const char* linea :
         {"• Se borran el cliente y todos sus créditos y pagos, también de los celulares de los cobradores.",
          "• La caja no cambia: ese dinero sí se movió, así que los cierres siguen cuadrando.",
          "• Si tiene un crédito activo, se borra con lo que todavía debe: esa deuda ya no se podrá "
          "cobrar."}) {
        auto* l = makeLabel(QString::fromUtf8(linea), TextStyle::BodyMedium, Tone::Normal, dialogo);
        l->setWordWrap(true);
        dialogo->content()->addWidget(l);
    }
    dialogo->content()->addWidget(
        makeLabel(QStringLiteral("No se puede deshacer."), TextStyle::Strong, Tone::Error, dialogo));
    auto* campo = new TextField(QStringLiteral("Escriba ELIMINAR para confirmar"), dialogo);
    campo->setObjectName(QStringLiteral("confirmacion"));
    campo->edit()->setInputMethodHints(Qt::ImhUppercaseOnly);
    dialogo->content()->addWidget(campo);
    dialogo->setInitialFocus(campo->edit());
    dialogo->addCancel();
    QPushButton* si = dialogo->addAction(QStringLiteral("Eliminar cliente"), ButtonVariant::Danger,
                                         [dialogo] { dialogo->accept(true); });
    si->setObjectName(QStringLiteral("confirmarEliminar"));
    si->setEnabled(false);
    // Enabled only when the trimmed text is exactly "ELIMINAR": the comparison is case-sensitive,
    // so "eliminar" does not enable it.
    connect(campo, &TextField::textChanged, si,
            [si](const QString& t) { si->setEnabled(t.trimmed() == QLatin1String("ELIMINAR")); });
    // Only an accepted dialog goes on; cancelling or closing it sends nothing.
    if (!co_await dialogoEnviado(this, dialogo))
        co_return;
    _ponerOcupado(true);
    try {
        Json body = Json::object();
        body["confirmacion"] = "ELIMINAR";
        auto envio = s->api->post(ruta(_cliente, "/eliminar"), body);
        co_await std::move(envio);
        if (!self)
            co_return;
        showOk(this, QStringLiteral("Cliente eliminado"));
        // After deletion the screen closes itself with true, since the record it shows no longer
        // exists.
        cerrar(true);
    } catch (...) {
        if (!self)
            co_return;
        _ponerOcupado(false);
        showError(this, std::current_exception());
    }
}

QCoro::Task<> ClienteDetalleScreen::editar() {
    QPointer<ClienteDetalleScreen> self(this);
    Services* s = Services::instance();
    Navigator* nav = navigator();
    if (!s || !nav || _ocupado)
        co_return;
    auto* pantalla = new ClienteFormScreen(_cliente);
    const std::shared_ptr<const bool> sinRespuesta = pantalla->sinRespuesta();
    auto form = nav->pushFor<bool>(pantalla);
    const std::optional<bool> guardado = co_await std::move(form);
    // Reread only when the form saved or its reply was lost.
    if (!self || (guardado != true && !*sinRespuesta))
        co_return;
    try {
        // The form gives back only true: the client is read again from the list.
        auto lectura = s->api->getList(QStringLiteral("/clientes"));
        std::vector<Json> clientes = co_await std::move(lectura);
        if (!self)
            co_return;
        const QString id = comoTexto(_cliente, "id");
        // The client is matched by id; if it is not in the list, the record shown stays and
        // nothing is rebuilt.
        for (Json& c : clientes)
            if (comoTexto(c, "id") == id) {
                _cliente = std::move(c);
                _construir();
                break;
            }
    } catch (...) {
        // The record shown stays.
    }
}

} // namespace tamarel
