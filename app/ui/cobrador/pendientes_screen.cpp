#include "ui/cobrador/pendientes_screen.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>
#include <qcorofuture.h>

#include "data/store/repository.h"
#include "data/sync/sync_service.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/cobrador/iconos_cobro.h"
#include "ui/cobrador/sync_despues.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// The outbox's entries behind the queue's list. Rows are made when they are painted: a payment's
// title reads its payload, which for thousands of entries would cost more than their read.
class EntradasCola : public FilasAlPintar {
public:
    using FilasAlPintar::FilasAlPintar;

    void poner(std::vector<OutboxEntry> entradas) {
        beginResetModel();
        _entradas = std::move(entradas);
        endResetModel();
    }
    const std::vector<OutboxEntry>& entradas() const { return _entradas; }
    const OutboxEntry& entrada(int fila) const { return _entradas[fila]; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(_entradas.size());
    }

protected:
    QString tituloDe(int fila) const override { return PendientesScreen::tituloEntrada(entrada(fila)); }
    QString claveDe(int fila) const override { return q(entrada(fila).id); }
    int lineasDe(int) const override { return 1; }
    bool envuelveDe(int fila) const override { return rechazada(entrada(fila)); }
    // Only its "Reintentar" acts, not the row.
    bool actuaDe(int) const override { return false; }
    FilaLista filaDe(int fila) const override {
        const OutboxEntry& e = entrada(fila);
        const bool rechazado = rechazada(e);
        FilaLista f;
        f.inicio = FilaLista::Inicio::icono;
        f.icono = rechazado ? Glyph::error : GlyphCobro::cloudUpload;
        f.rolIcono = rechazado ? &ColorRoles::error : &ColorRoles::tertiary;
        f.titulo = tituloDe(fila);
        // A refusal reason is shown whole, on as many lines as it needs.
        f.lineas.push_back({rechazado
                                ? QStringLiteral("Rechazado: ") + q(e.ultimoError.value_or(std::string()))
                                : QStringLiteral("Esperando conexión"),
                            rechazado ? Tone::Error : Tone::Muted, rechazado});
        if (rechazado)
            f.accion = QStringLiteral("Reintentar");
        return f;
    }

private:
    static bool rechazada(const OutboxEntry& e) { return e.estado == "error"; }

    std::vector<OutboxEntry> _entradas;
};

QString PendientesScreen::lineaEstado(const SyncService& sync) {
    switch (sync.state()) {
    case SyncState::running:
        return QStringLiteral("Sincronizando…");
    case SyncState::offline:
        return QStringLiteral("Sin conexión. Se reintentará automáticamente.");
    case SyncState::error:
    case SyncState::sessionExpired:
        return acotarTexto(sync.lastError().value_or(QStringLiteral("Error al sincronizar")));
    case SyncState::idle:
        break;
    }
    if (!sync.lastSync())
        return QStringLiteral("Sin sincronizar todavía");
    return QStringLiteral("Última sincronización: ") + hora(sync.lastSync()->toString(Qt::ISODateWithMs));
}

QString PendientesScreen::tituloEntrada(const OutboxEntry& e) {
    if (e.tipo == "pago") {
        const Json payload = Json::parse(e.payload, nullptr, false);
        if (payload.is_object()) {
            auto monto = payload.find("monto");
            if (monto != payload.end() && monto->is_number_integer())
                return QStringLiteral("Pago de ") + pesos(monto->get<std::int64_t>());
        }
    }
    return q(e.tipo);
}

PendientesScreen::PendientesScreen(QWidget* parent) : Screen(parent), _services(Services::instance()) {
    setObjectName(QStringLiteral("pendientesScreen"));
    appBar()->setTitle(QStringLiteral("Sincronización"));
    body()->setContentsMargins(0, 0, 0, 0);

    auto* pagina = new QWidget;
    // Made around the content while it is empty, so that no widget changes parent afterwards; the
    // page goes into its scroll area once that has its place, and is styled once there.
    QWidget* centrada = centrarContenido(pagina);
    pagina->setObjectName(QStringLiteral("scrollContent"));
    auto* col = new QVBoxLayout(pagina);
    col->setContentsMargins(Space::l, Space::m, Space::l, Space::l);
    col->setSpacing(Space::m);

    _estado = makeLabel(QString(), TextStyle::BodyLarge, Tone::Normal, pagina);
    _estado->setObjectName(QStringLiteral("estado"));
    _estado->setWordWrap(true);
    col->addWidget(_estado);

    _sincronizar =
        makeButton(Glyph::sync, QStringLiteral("Sincronizar ahora"), ButtonVariant::Filled, pagina);
    _sincronizar->setObjectName(QStringLiteral("sincronizarAhora"));
    connect(_sincronizar, &QPushButton::clicked, this, [this] { _services->sync->sync(); });
    col->addWidget(_sincronizar);

    _vacio = makeLabel(QStringLiteral("No hay nada pendiente: todo está en el servidor."),
                       TextStyle::BodyMedium, Tone::Muted, pagina);
    _vacio->setObjectName(QStringLiteral("vacio"));
    _vacio->setWordWrap(true);
    col->addWidget(_vacio);

    // One view over the entries, as tall as its rows: the page scrolls it with the status above.
    _modelo = new EntradasCola(this);
    _lista = new Lista(pagina);
    _lista->setObjectName(QStringLiteral("entradas"));
    _lista->setAjustarAlContenido(true);
    _lista->setModel(_modelo);
    connect(_lista, &Lista::accionada, this,
            [this](const QModelIndex& i) { _reintentar(q(_modelo->entrada(i.row()).id)); });
    col->addWidget(_lista);
    col->addStretch(1);

    auto* scroll = new PaginaDesplazable(this);
    scroll->ponerPagina(centrada);
    body()->addWidget(scroll);

    connect(_services->sync.get(), &SyncService::changed, this, [this] {
        _mostrar();
        _load();
    });
    _mostrar();
    _ponerFilas({});
    _load();
}

QCoro::Task<> PendientesScreen::_load() {
    QPointer<PendientesScreen> self(this);
    try {
        std::vector<OutboxEntry> filas = co_await _services->repo->pendientes();
        if (!self)
            co_return;
        _ponerFilas(std::move(filas));
        emit cargado();
    } catch (...) {
        // The screen shows no errors of its own; the last rows stay.
    }
}

void PendientesScreen::_mostrar() {
    const SyncService& sync = *_services->sync;
    _estado->setText(lineaEstado(sync));
    _sincronizar->setEnabled(sync.state() != SyncState::running);
}

void PendientesScreen::_ponerFilas(std::vector<OutboxEntry> filas) {
    _vacio->setVisible(filas.empty());
    _lista->setVisible(!filas.empty());
    _modelo->poner(std::move(filas));
}

const std::vector<OutboxEntry>& PendientesScreen::filas() const {
    return _modelo->entradas();
}

QCoro::Task<> PendientesScreen::_reintentar(QString id) {
    QPointer<PendientesScreen> self(this);
    try {
        co_await _services->repo->reintentar(id.toStdString());
        if (!self)
            co_return;
        _load();
        // A run already under way may be past the entry: one more run right after it takes it.
        co_await sincronizarDespues(*_services->sync);
    } catch (...) {
        // A failed run shows in the status line; the entry keeps its row.
    }
}

} // namespace tamarel
