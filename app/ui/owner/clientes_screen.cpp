/*
 * Lists the business's clients from the server, optionally filtered by a search, as one list view
 * whose rows are built from the records as they are painted. `_seleccion` holds the screen's mode:
 * empty means browsing, where a tap opens the client's detail and the floating button opens a
 * new-client form; a list means choosing clients, where a tap toggles a check and the button moves
 * the chosen clients to a route. `_clientes` is shared between the loader, the row model and the
 * tap handler, so rows and taps index the same vector. `_ocupado` disables the mode buttons and
 * the floating button while a move is running.
 */
#include "ui/owner/clientes_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api/ruta_api.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/text_field.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/owner/boton_flotante.h"
#include "ui/owner/cliente_detalle_screen.h"
#include "ui/owner/cliente_form_screen.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/filas_json.h"
#include "ui/owner/iconos_owner.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using owner::comoTexto;

namespace {

// The parts of a client's subtitle, in their order.
constexpr const char* kPartesSubtitulo[] = {"documento", "barrio", "telefono"};

// Joins the non-empty parts in `kPartesSubtitulo` order; a client with "123" as documento, no
// barrio and "555" as telefono gets "123 · 555".
QString subtitulo(const ClientesScreen::Json& c) {
    QStringList partes;
    for (const char* key : kPartesSubtitulo)
        if (auto t = owner::texto(c, key); t && !t->isEmpty())
            partes << *t;
    return partes.join(QStringLiteral(" · "));
}

} // namespace

ClientesScreen::ClientesScreen(QWidget* parent) : Screen(parent) {
    setObjectName(QStringLiteral("clientesScreen"));
    auto* fila = makeRow(Space::m);
    fila->setContentsMargins(Space::l, Space::m, Space::l, Space::s);
    _campo = new TextField(QStringLiteral("Buscar por nombre o documento"), this);
    _campo->setObjectName(QStringLiteral("buscarClientes"));
    _campo->setLeadingIcon(Glyph::search);
    // The search runs only on Return, not as the user types.
    connect(_campo->edit(), &QLineEdit::returnPressed, this, &ClientesScreen::_buscar);
    fila->addWidget(_campo, 1);
    _cambiarRuta =
        makeButton(owner::Icono::mover, QStringLiteral("Cambiar ruta"), ButtonVariant::Outlined, this);
    _cambiarRuta->setObjectName(QStringLiteral("cambiarRuta"));
    connect(_cambiarRuta, &QPushButton::clicked, this, [this] { cambiarModo(true); });
    _cancelar = makeButton(QStringLiteral("Cancelar"), ButtonVariant::Text, this);
    _cancelar->setObjectName(QStringLiteral("cancelarSeleccion"));
    connect(_cancelar, &QPushButton::clicked, this, [this] { cambiarModo(false); });
    // Centred on the field's outline, which stands taller than a button.
    auto* botones = new QHBoxLayout;
    botones->setSpacing(Space::m);
    botones->setContentsMargins(0, kAireEtiquetaFlotante, 0, 0);
    botones->addWidget(_cambiarRuta, 0, Qt::AlignVCenter);
    botones->addWidget(_cancelar, 0, Qt::AlignVCenter);
    fila->addLayout(botones);
    body()->addLayout(fila);

    QPointer<ClientesScreen> self(this);
    // The rows are made from the clients' records as they are painted. A row has its line when
    // one of the parts of its subtitle is there.
    auto lineas = [](const Json& c) {
        for (const char* key : kPartesSubtitulo)
            if (const std::string* t = owner::cadena(c, key); t && !t->empty())
                return 1;
        return 0;
    };
    // Rows are built through the weak pointer; once the screen is gone, an empty row is returned.
    _modelo = new FilasJson({[self](const Json& c) { return self ? self->_fila(c) : FilaLista(); },
                             lineas,
                             [](const Json& c) { return comoTexto(c, "id"); },
                             {}},
                            this);
    _vista = new AsyncView<Clientes>(
        [self]() -> QCoro::Task<Clientes> {
            Services* s = Services::instance();
            if (!self || !s)
                co_return std::make_shared<const std::vector<Json>>();
            auto lectura = s->api->getList(self->rutaLectura());
            co_return std::make_shared<const std::vector<Json>>(co_await std::move(lectura));
        },
        [self](QWidget* lugar, const Clientes& clientes, auto) -> QWidget* {
            auto* contenedor = new QWidget(lugar);
            if (!self)
                return contenedor;
            // Shared with the loader, not copied: a business may have thousands of clients.
            self->_clientes = clientes;
            auto* col = new QVBoxLayout(contenedor);
            col->setContentsMargins(0, 0, 0, 0);
            auto* vacio = makeLabel(QStringLiteral("No hay clientes. Cree el primero con el botón de abajo."),
                                    TextStyle::BodyLarge, Tone::Muted, contenedor);
            vacio->setObjectName(QStringLiteral("sinClientes"));
            vacio->setAlignment(Qt::AlignCenter);
            vacio->setWordWrap(true);
            col->addWidget(vacio, 1);
            // One view over the clients, as tall as its rows; the floating button has its own room
            // under it, so that it covers no row and no scroll bar. The area takes its page once
            // it is styled in its place.
            auto* area = new PaginaDesplazable(contenedor);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->reservarAbajo(owner::kEspacioFlotante);
            auto* pagina = new QWidget(area->viewport());
            pagina->setObjectName(QStringLiteral("scrollContent"));
            QVBoxLayout* columna = makeColumn(pagina, 0);
            columna->setContentsMargins(Space::s, 0, Space::s, Space::s);
            auto* lista = new Lista(pagina);
            lista->setObjectName(QStringLiteral("clientes"));
            lista->setAjustarAlContenido(true);
            lista->setDivisores(true);
            lista->setModel(self->_modelo);
            // The row number indexes `_clientes` directly, which holds because `_pintarLista`
            // gives the model that same vector in that same order.
            QObject::connect(lista, &Lista::activada, self, [s = self.data()](const QModelIndex& i) {
                const Json& c = s->_clientes->at(i.row());
                if (s->_seleccion)
                    s->alternar(comoTexto(c, "id"));
                else
                    ejecutar(s, s->_abrir(c));
            });
            columna->addWidget(lista);
            columna->addStretch();
            area->ponerPagina(pagina);
            col->addWidget(area, 1);
            self->_lista = lista;
            self->_areaLista = area;
            self->_vacio = vacio;
            self->_pintarLista();
            return contenedor;
        },
        this);
    _vista->setObjectName(QStringLiteral("listaClientes"));
    body()->addWidget(_vista, 1);

    _flotante = owner::botonFlotante(this, owner::Icono::personaNueva, QStringLiteral("Nuevo cliente"));
    _flotante->setObjectName(QStringLiteral("botonFlotante"));
    connect(_flotante, &QPushButton::clicked, this, [this] {
        if (_seleccion)
            ejecutar(this, mover());
        else
            ejecutar(this, _nuevo());
    });
    _pintarModo();
}

// An empty search reads every client; otherwise the trimmed text goes as the encoded `q`
// parameter.
QString ClientesScreen::rutaLectura() const {
    if (_busqueda.isEmpty())
        return QStringLiteral("/clientes");
    return QStringLiteral("/clientes?q=") + codificarConsulta(_busqueda, true);
}

// Every refresh after a search, a save or a move goes through here, resetting the view's key after
// `recargar()`.
void ClientesScreen::_recargar() {
    recargar();
    _vista->setKey(clave());
}

void ClientesScreen::_buscar() {
    // Clearing the field and pressing Return brings back the whole list.
    _busqueda = _campo->text().trimmed();
    _recargar();
}

// Entering the mode starts with nothing chosen, and leaving it drops the choice. The list is
// repainted because rows switch between check boxes and avatars.
void ClientesScreen::cambiarModo(bool seleccion) {
    if (seleccion)
        _seleccion = QStringList();
    else
        _seleccion.reset();
    _pintarModo();
    _pintarLista();
}

void ClientesScreen::alternar(const QString& id) {
    if (!_seleccion)
        return;
    // A tap on a checked client unchecks it; only that row is refreshed, and the button's count is
    // repainted.
    const bool marcada = !_seleccion->contains(id);
    if (marcada)
        _seleccion->append(id);
    else
        _seleccion->removeAll(id);
    _modelo->refrescar(_modelo->filaDe(id));
    _pintarModo();
}

// The floating button has three states. When browsing it offers "Nuevo cliente". With nothing
// chosen it is disabled. With three clients chosen it reads "Pasar 3 a otra ruta".
void ClientesScreen::_pintarModo() {
    const bool sel = _seleccion.has_value();
    _cambiarRuta->setVisible(!sel);
    _cancelar->setVisible(sel);
    _cambiarRuta->setEnabled(!_ocupado);
    _cancelar->setEnabled(!_ocupado);
    if (!sel) {
        owner::ponerTextoFlotante(_flotante, QStringLiteral("Nuevo cliente"));
        _flotante->setIcon(glyphIcon(owner::Icono::personaNueva, &ColorRoles::onSecondaryContainer));
        _flotante->setEnabled(!_ocupado);
    } else if (_seleccion->isEmpty()) {
        owner::ponerTextoFlotante(_flotante, QStringLiteral("Elija los clientes"));
        _flotante->setIcon(QIcon());
        _flotante->setEnabled(false);
    } else {
        owner::ponerTextoFlotante(_flotante, QStringLiteral("Pasar %1 a otra ruta").arg(_seleccion->size()));
        _flotante->setIcon(glyphIcon(owner::Icono::mover, &ColorRoles::onSecondaryContainer));
        _flotante->setEnabled(!_ocupado);
    }
}

void ClientesScreen::_pintarLista() {
    const bool hay = _clientes && !_clientes->empty();
    if (_vacio)
        _vacio->setVisible(!hay);
    if (_areaLista)
        _areaLista->setVisible(hay);
    // With no data loaded yet, the model is emptied rather than given a count.
    if (!_clientes) {
        _modelo->soltar();
        return;
    }
    // The accessor captures its own copy of the shared pointer, so the rows it returns stay valid
    // even if `_clientes` is replaced later.
    const Clientes clientes = _clientes;
    _modelo->poner(static_cast<int>(clientes->size()),
                   [clientes](int i) -> const Json& { return (*clientes)[static_cast<std::size_t>(i)]; });
}

FilaLista ClientesScreen::_fila(const Json& c) const {
    FilaLista f;
    f.titulo = acotarTexto(comoTexto(c, "nombre"));
    if (const QString sub = subtitulo(c); !sub.isEmpty())
        f.lineas.push_back({acotarTexto(sub), Tone::Muted});
    // The check mark is read from `_seleccion` each time the row is built, which is why `alternar`
    // only needs to refresh one row.
    if (_seleccion) {
        // A check box row: the name and the subtitle, nothing more.
        f.marca = _seleccion->contains(comoTexto(c, "id")) ? FilaLista::Marca::marcada
                                                           : FilaLista::Marca::sinMarcar;
    } else {
        f.inicio = FilaLista::Inicio::avatar;
        f.inicial = inicialDe(f.titulo);
        // Only an explicit false is tagged; a client without the field shows no tag.
        if (owner::booleano(c, "activo") == false)
            f.etiqueta = QStringLiteral("Inactivo");
    }
    return f;
}

QCoro::Task<> ClientesScreen::_abrir(Json cliente) {
    QPointer<ClientesScreen> self(this);
    Navigator* nav = navigator();
    if (!nav)
        co_return;
    // Waits for the detail to close, then reloads whatever happened there, since the client may
    // have been edited or deleted.
    auto abierto = nav->push(new ClienteDetalleScreen(cliente));
    co_await std::move(abierto);
    if (self)
        co_await self->_vista->recargar();
}

QCoro::Task<> ClientesScreen::_nuevo() {
    QPointer<ClientesScreen> self(this);
    Navigator* nav = navigator();
    if (!nav)
        co_return;
    auto* pantalla = new ClienteFormScreen(std::nullopt);
    // A client whose reply was lost may be there: the list shows what the server holds.
    const std::shared_ptr<const bool> sinRespuesta = pantalla->sinRespuesta();
    auto form = nav->pushFor<bool>(pantalla);
    const std::optional<bool> guardado = co_await std::move(form);
    // Cancelling the form without a lost reply leaves the list as it is.
    if (self && (guardado == true || *sinRespuesta))
        self->_recargar();
}

QCoro::Task<> ClientesScreen::mover() {
    QPointer<ClientesScreen> self(this);
    Services* s = Services::instance();
    if (!s || !_seleccion || _seleccion->isEmpty() || _ocupado)
        co_return;
    // Copied, so the clients sent are the ones chosen when the move started, even if the choice
    // changes during the awaits.
    const QStringList ids = *_seleccion;
    _ocupado = true;
    _pintarModo();
    try {
        // Routes are read fresh for each move, and only active ones are offered.
        auto lectura = s->api->getList(QStringLiteral("/rutas"));
        std::vector<Json> rutas = co_await std::move(lectura);
        if (!self)
            co_return;
        auto* dialogo = new Dialog(QStringLiteral("Pasar %1 cliente(s) a…").arg(ids.size()));
        dialogo->setObjectName(QStringLiteral("dialogoMover"));
        for (const Json& r : rutas) {
            if (owner::booleano(r, "activo") != true)
                continue;
            const QString rutaId = comoTexto(r, "id");
            auto* fila = new ListRow(acotarTexto(comoTexto(r, "nombre")));
            fila->setObjectName(QStringLiteral("ruta-") + rutaId);
            fila->setClickable(true);
            connect(fila, &ListRow::clicked, dialogo, [dialogo, rutaId] { dialogo->accept(rutaId); });
            dialogo->content()->addWidget(fila);
        }
        auto* sinRuta = new ListRow(QStringLiteral("Sin ruta"));
        sinRuta->setObjectName(QStringLiteral("sinRuta"));
        sinRuta->setClickable(true);
        // An empty text stands for "no route".
        connect(sinRuta, &ListRow::clicked, dialogo, [dialogo] { dialogo->accept(QString()); });
        dialogo->content()->addWidget(sinRuta);
        dialogo->setScrollable(true);
        auto eleccion = showModalFor<QString>(this, dialogo);
        const std::optional<QString> ruta = co_await std::move(eleccion);
        if (!self)
            co_return;
        // A dismissed dialog ends the move but keeps the selection, so the user can choose another
        // route.
        if (!ruta) {
            _ocupado = false;
            _pintarModo();
            co_return;
        }
        Json idsJson = Json::array();
        for (const QString& id : ids)
            idsJson.push_back(id.toStdString());
        Json body = Json::object();
        body["ids"] = idsJson;
        // The empty text from "Sin ruta" goes as a null route id.
        body["rutaId"] = ruta->isEmpty() ? Json(nullptr) : Json(ruta->toStdString());
        auto envio = s->api->post(QStringLiteral("/clientes/mover"), body);
        Json reply = co_await std::move(envio);
        if (!self)
            co_return;
        // Moved all the same; a count that cannot be read is never told as another figure.
        owner::confirmarConCifras(this, [&] {
            const std::int64_t movidos = montoDe(reply, "movidos", "clientes movidos");
            if (movidos < 0)
                throw RegistroInvalido("clientes movidos: \"movidos\" es negativo.");
            return QString::number(movidos) + QStringLiteral(" cliente(s) pasados, con sus créditos");
        });
        // Leaves selection mode and re-reads the list only after the count has been shown.
        _ocupado = false;
        _seleccion.reset();
        _pintarModo();
        _recargar();
    } catch (...) {
        if (!self)
            co_return;
        _ocupado = false;
        // The move may have landed: nothing is sent again before the list shows what the server
        // holds.
        const bool perdida = owner::respuestaPerdida(std::current_exception());
        // On a lost reply the selection is dropped and the list re-read, so a second move is not
        // sent blindly. On any other error the selection stays, for a retry.
        if (perdida)
            _seleccion.reset();
        _pintarModo();
        showError(this, std::current_exception());
        if (perdida)
            _recargar();
    }
}

} // namespace tamarel
