/*
 * Lets the user pick a client by name or ID number and then opens the lending screen for that
 * client in place of the picker. The constructor starts an unfiltered read of clients before it
 * builds any widget, then hands that read to _esperar. Each change to the search field goes
 * through _buscar, which starts a new read and also hands it to _esperar. _esperar stores the
 * search text in _ultimo and shows a reply only while its text is still the latest, so answers
 * that arrive out of order cannot overwrite newer ones. FilasClientes holds the found clients in
 * the store's order and builds each row when the row is painted. _elegir uses the registered
 * prestar factory when one is set, and a plain PrestarScreen otherwise.
 */
#include "ui/cobrador/elegir_cliente_screen.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <optional>
#include <utility>

#include "data/store/repository.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/cobrador/pantallas_cobro.h"
#include "ui/cobrador/prestar_screen.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {
constexpr int kIconoBuscar = 24;
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// An absent value and an empty string both count as no text, so a blank neighbourhood or address
// adds no separator and no line.
bool conTexto(const std::optional<std::string>& t) {
    return t && !t->empty();
}

} // namespace

// The clients found, each row built from its client when it is painted: the rows come after the
// store has answered, so building all of them ahead would delay the page.
class FilasClientes : public FilasAlPintar {
public:
    using FilasAlPintar::FilasAlPintar;

    // The reset brackets the swap, so that views drop every row and index of the old vector before
    // it is replaced.
    void poner(std::vector<ClienteLocal> clientes) {
        beginResetModel();
        _clientes = std::move(clientes);
        endResetModel();
    }

    // at() throws when a row lies outside the list, instead of reading past its end.
    const ClienteLocal& cliente(int fila) const { return _clientes.at(static_cast<std::size_t>(fila)); }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat: a valid parent index has no rows under it.
        return parent.isValid() ? 0 : static_cast<int>(_clientes.size());
    }

protected:
    QString tituloDe(int fila) const override { return q(cliente(fila).nombre); }
    QString claveDe(int fila) const override { return q(cliente(fila).id); }
    // This count must match what filaDe produces. There is one subtitle line when the
    // neighbourhood or the address has text, and none otherwise.
    int lineasDe(int fila) const override {
        const ClienteLocal& c = cliente(fila);
        return conTexto(c.barrio) || conTexto(c.direccion) ? 1 : 0;
    }
    // The name under its avatar, and the neighbourhood and address joined in UTF-8, converted once.
    FilaLista filaDe(int fila) const override {
        const ClienteLocal& c = cliente(fila);
        FilaLista f;
        f.titulo = acotarTexto(q(c.nombre));
        f.inicio = FilaLista::Inicio::avatar;
        f.inicial = inicialDe(f.titulo);
        std::string lugar;
        // The parts that have text are joined with " · ". A neighbourhood "Centro" and an address
        // "Cra 5" give "Centro · Cra 5". If only one of them has text, it stands alone with no
        // separator.
        for (const std::optional<std::string>* parte : {&c.barrio, &c.direccion}) {
            if (!conTexto(*parte))
                continue;
            if (!lugar.empty())
                lugar += " · ";
            lugar += **parte;
        }
        if (!lugar.empty())
            f.lineas.push_back({acotarTexto(q(lugar)), Tone::Muted});
        return f;
    }

private:
    std::vector<ClienteLocal> _clientes; // in the order found
};

ElegirClienteScreen::ElegirClienteScreen(QWidget* parent) : Screen(parent), _services(Services::instance()) {
    setObjectName(QStringLiteral("elegirClienteScreen"));
    appBar()->setTitle(QStringLiteral("¿A quién le presta?"));
    body()->setContentsMargins(0, 0, 0, 0);
    // The clients are read while the page is made.
    auto lectura = _services->repo->clientes(std::string());

    // The search stays on top and only the list scrolls under it: one scroll area, the list's own.
    auto* contenido = new QWidget(this);
    centrarEn(body(), contenido);
    auto* col = new QVBoxLayout(contenido);
    col->setContentsMargins(Space::l, Space::m, Space::l, 0);
    col->setSpacing(Space::m);

    _campo = new TextField(QString(), contenido);
    _campo->setObjectName(QStringLiteral("buscar"));
    _campo->setHint(QStringLiteral("Nombre o cédula"));
    // Every edit starts its own read. _esperar then keeps only the answer for the text that was
    // typed last.
    connect(_campo, &TextField::textChanged, this, [this](const QString& t) { _buscar(t); });
    auto* busqueda = makeRow(Space::m);
    busqueda->addWidget(new IconView(Glyph::search, kIconoBuscar, &ColorRoles::onSurfaceVariant, contenido));
    busqueda->addWidget(_campo, 1);
    col->addLayout(busqueda);

    _modelo = new FilasClientes(this);
    _lista = new Lista(contenido);
    _lista->setObjectName(QStringLiteral("clientes"));
    _lista->setFondo(&ColorRoles::surface);
    _lista->setModel(_modelo);
    // The model is not filtered, so the activated row number indexes its client vector directly.
    connect(_lista, &Lista::activada, this,
            [this](const QModelIndex& i) { _elegir(_modelo->cliente(i.row())); });
    col->addWidget(_lista, 1);

    // Focus given to the screen goes on to the line edit inside the search field.
    setFocusProxy(_campo->edit());
    // The first read is keyed on the empty text. If the user types before it answers, _ultimo
    // changes and that reply is dropped.
    _esperar(QString(), std::move(lectura));
}

int ElegirClienteScreen::filas() const {
    return _modelo->rowCount();
}

void ElegirClienteScreen::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    // The focus moves only on the first show, so coming back to the picker does not take the focus
    // again.
    if (!_enfocado) {
        _enfocado = true;
        _campo->focusEdit();
    }
}

void ElegirClienteScreen::_buscar(QString texto) {
    // The store receives the trimmed text, but _esperar compares the untrimmed one. So "ana " and
    // "ana" are treated as different searches.
    auto lectura = _services->repo->clientes(texto.trimmed().toStdString());
    _esperar(std::move(texto), std::move(lectura));
}

QCoro::Task<> ElegirClienteScreen::_esperar(QString texto, QCoro::Task<std::vector<ClienteLocal>> lectura) {
    // The screen may be destroyed while the read is pending. The guard is checked before any
    // member is touched.
    QPointer<ElegirClienteScreen> self(this);
    // This is set before the wait, so a later call overwrites it while this one is still waiting.
    _ultimo = texto;
    try {
        std::vector<ClienteLocal> clientes = co_await std::move(lectura);
        // Only the answer to what is typed now: an older search that ends late is dropped.
        if (!self || texto != _ultimo)
            co_return;
        _mostrar(std::move(clientes));
    } catch (...) {
        // An error from a search that is no longer current is dropped, just like its result.
        if (self && texto == _ultimo)
            showError(this, std::current_exception());
    }
}

void ElegirClienteScreen::_mostrar(std::vector<ClienteLocal> clientes) {
    _modelo->poner(std::move(clientes));
    emit mostrado();
}

void ElegirClienteScreen::_elegir(const ClienteLocal& cliente) {
    Navigator* nav = navigator();
    // A screen that is not on a navigator stack has nowhere to go, so the tap does nothing.
    if (!nav)
        return;
    auto& prestar = pantallasCobro().prestar;
    Screen* siguiente = prestar ? prestar(q(cliente.id), q(cliente.nombre), QString())
                                : new PrestarScreen(q(cliente.id), q(cliente.nombre));
    // The lending screen replaces the picker instead of stacking on top of it.
    nav->replace(siguiente);
}

} // namespace tamarel
