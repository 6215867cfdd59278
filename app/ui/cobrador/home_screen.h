#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <memory>
#include <qcorotask.h>
#include <vector>

#include "data/store/read_models.h"
#include "ui/kit/lista.h"
#include "ui/kit/screen.h"
#include "ui/kit/theme.h"

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tamarel {

class Badge;
class Chip;
class CreditosHoy;
class Lista;
class PaginaDesplazable;
class Services;
class SyncService;
class TextField;
class TirarParaSincronizar;

// The sync badge of the collector's app bar: icon, colour and tool tip follow the sync service's
// state, with the number of entries still to send or refused over the icon.
class SyncBadge : public QToolButton {
    Q_OBJECT
public:
    explicit SyncBadge(SyncService& sync, QWidget* parent = nullptr);
    void actualizar();
    // The tool tip's text as the user reads it.
    const QString& texto() const { return _texto; }
    // What the badge shows, for the current state of the service.
    struct Aspecto {
        char16_t glyph;
        Role role;
        QString tooltip;
        int numero; // 0: no number
    };
    static Aspecto aspecto(const SyncService& sync);

private:
    SyncService& _sync;
    Badge* _numero;
    QString _texto;
};

// "Cobros de hoy": the first screen of a street session.
class HomeScreen : public Screen {
    Q_OBJECT
public:
    explicit HomeScreen(QWidget* parent = nullptr);
    ~HomeScreen() override;

    enum class Filtro { hoy, todos, congelados };
    Filtro filtro() const { return _filtro; }
    // The credits the list shows after the filter and the search, in their loaded order.
    std::vector<CreditoItem> visibles() const;
    // Filtering and search over a loaded list, as the screen applies them.
    static std::vector<CreditoItem> filtrar(const std::vector<CreditoItem>& items, Filtro filtro,
                                            const QString& busqueda);

    // What the home says of the credits the list set aside because the engine refused them: how
    // many, whose and why; empty when there are none.
    static QString textoSinMostrar(const std::vector<CreditoSinEstado>& apartados);

    // Where the guided tour points; it is attached here once it exists.
    struct ObjetivosTutorial {
        QPointer<QWidget> resumen, filtros, nuevo, caja, sync, soporte;
    };
    const ObjetivosTutorial& objetivosTutorial() const { return _objetivos; }

    // One load's reads: the list and what the store holds of today, queued together.
    struct Lectura {
        CreditosActivos activos;
        CobrosGuardadosHoy guardados;
    };

signals:
    // A load ended and the list was rebuilt (tests wait on it).
    void cargado();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _esDueno() const;
    void _construirBarra();
    QWidget* _construirResumen(QWidget* contenido);
    void _construirCuerpo();
    void _mostrarResumen();
    void _refiltrar();
    void _ponerFiltro(Filtro filtro);
    void _cerrarModales();

    QCoro::Task<> _load();
    QCoro::Task<Lectura> _leer();
    QCoro::Task<> _cargar(QCoro::Task<Lectura> lectura);
    void _mostrarCuerpo();
    void _onSync();
    QCoro::Task<> _salir(bool forzado = false);
    QCoro::Task<> _nuevo();
    QCoro::Task<> _abrir(Screen* pantalla);
    QCoro::Task<> _abrirResumen();
    void _tutorialSiPrimeraVez();
    void _mostrarTutorial();

    Services* _services;
    std::optional<ResumenDia> _resumen;
    Filtro _filtro = Filtro::hoy;
    bool _saliendo = false;
    bool _preguntando = false; // the pending-entries question of a sign-out is open
    // Loads overlap (opening, sync reports, the works-alone flag): each one shows when it ends,
    // unless a later one has already shown.
    int _cargaActual = 0;
    int _cargaMostrada = 0;
    ObjetivosTutorial _objetivos;

    QWidget* _resumenCard = nullptr;
    QWidget* _apartados = nullptr;
    QLabel* _textoApartados = nullptr;
    QLabel* _cobrado = nullptr;
    QLabel* _esperado = nullptr;
    QLabel* _clientes = nullptr;
    TextField* _buscar = nullptr;
    Chip* _chipHoy = nullptr;
    Chip* _chipTodos = nullptr;
    Chip* _chipCongelados = nullptr;
    CreditosHoy* _modelo = nullptr;
    Lista* _lista = nullptr;
    QLabel* _vacio = nullptr;
    PaginaDesplazable* _scroll = nullptr;
    QPushButton* _botonNuevo = nullptr;
    SyncBadge* _badge = nullptr;
    TirarParaSincronizar* _tirar = nullptr;
};

// The day's credits in their loaded order, behind the home's list. A load replaces them with one
// reset; a chip or a keystroke in the search only filters them again. Rows are formatted when they
// are painted, so the model keeps per credit only the read item and its two search keys.
class CreditosHoy : public FilasAlPintar {
    Q_OBJECT
public:
    explicit CreditosHoy(QObject* parent = nullptr);

    void poner(std::vector<CreditoItem> items);
    void filtrar(HomeScreen::Filtro filtro, const QString& busqueda);

    // The whole loaded list, and the credit a shown row stands for.
    const std::vector<CreditoItem>& todos() const { return _items; }
    const CreditoItem& item(int fila) const { return _items[_visibles[fila]]; }
    int congelados() const { return _congelados; }

    int rowCount(const QModelIndex& parent = {}) const override;

protected:
    QString tituloDe(int fila) const override;
    QString claveDe(int fila) const override;
    int lineasDe(int fila) const override;
    FilaLista filaDe(int fila) const override;
    QString accesibleDe(int fila) const override;

private:
    void _aplicar();

    std::vector<CreditoItem> _items;
    std::vector<QString> _claves; // per credit: lower-cased name, then barrio; made by the first search
    std::vector<int> _visibles;
    int _congelados = 0;
    HomeScreen::Filtro _filtro = HomeScreen::Filtro::hoy;
    QString _busqueda; // lower-cased
};

// "Mora: $ 48.000 · 4 día(s)" and the other subtitle lines of a credit's row, in order.
QStringList lineasCredito(const CreditoItem& item);

} // namespace tamarel
