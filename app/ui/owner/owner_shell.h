#pragma once

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/screen.h"

class QHBoxLayout;
class QMenu;
class QPainter;
class QTimer;
class QVBoxLayout;

namespace tamarel {

// How the shell builds its pages: every slot is set from the start; a test may stand a page of its
// own in one.
struct PaginasDueno {
    std::function<Screen*()> metricas;
    std::function<Screen*(std::function<void()> onCambio)> capital;
    std::function<Screen*()> equipo;
    std::function<Screen*(std::optional<QString> cobradorId)> caja;
    std::function<Screen*()> soporte; // without its own app bar
};
PaginasDueno& paginasDueno();

class NavegacionDueno;
class TutorialHost;

// The owner's root screen: six pages behind a rail (wide windows) or a bottom bar, the capital
// banner, the closing reminder of the last hour of the Bogotá day, the user menu and the guided
// tour (once per user, and again on every replay request).
class OwnerShell : public Screen {
    Q_OBJECT
public:
    static constexpr int kAnchoRiel = 760;
    static constexpr int kTickMs = 30000;

    explicit OwnerShell(QWidget* parent = nullptr);
    ~OwnerShell() override;

    int pagina() const { return _pagina; }
    std::optional<QString> cobradorCaja() const { return _cobradorCaja; }
    const std::optional<nlohmann::ordered_json>& capital() const { return _capital; }
    bool enRiel() const { return _riel; }
    QWidget* paginaActual() const { return _paginaActual; }

    // Switches to a page (indexes outside 0 to 5 show the support page).
    void ir(int index);
    // The label of a page for the current work mode.
    static QString nombre(int index, bool trabajaSolo);
    // The visible page indexes: 0 to 5, without the cash box when working alone.
    static std::vector<int> visibles(bool trabajaSolo);

    // What the banner says for a capital state on a page; none when there is no banner.
    enum class Aviso { registrarBase, faltante };
    static std::optional<Aviso> avisoPara(const std::optional<nlohmann::ordered_json>& capital, int pagina);

    // The reminder's key and wording for a moment (UTC); none outside 23:00 to 23:59 in Bogotá.
    struct Recordatorio {
        QString clave;
        QString claveUnaHora; // the day's key ending "-60", also recorded by a late reminder
        bool tarde = false;
    };
    static std::optional<Recordatorio> recordatorioPara(const QDateTime& utc);
    // The clock of the reminder; tests fix it.
    static void setReloj(std::function<QDateTime()> reloj);

    QCoro::Task<> revisarCapital();
    QCoro::Task<> cargarModo();
    QCoro::Task<> revisarCierre();
    // One tick of the 30-second timer.
    void tick();
    const QSet<QString>& clavesAvisadas() const { return _claves; }
    bool revisandoCierre() const { return _revisando; }
    // Replies received, taken or dropped as stale.
    int respuestasCapital() const { return _respuestasCapital; }
    int respuestasModo() const { return _respuestasModo; }
    QMenu* menuUsuario() const { return _menu; }
    TutorialHost* tutorial() const { return _tutorial; }
    // Paints a page's icon: outlined, and filled while its page is selected.
    static void pintarIcono(QPainter& p, const QRectF& rect, int index, bool seleccionado,
                            const QColor& color);
    // The icon of a page's destination in the layout shown; null when the page has none.
    QWidget* iconoDestino(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _construir();
    void _reconstruir(bool paginaNueva = false);
    void _reconstruirAviso();
    void _onModo();
    void _aplicarAncho();
    QCoro::Task<> _salir();
    QCoro::Task<> _tutorialSiPrimeraVez();
    void _mostrarTutorial();
    void _finTutorial();
    // The tour shows, or is about to.
    bool _tutorialDebido() const;
    QWidget* _page();

    int _pagina = 0;
    // The page widget shown was built for this index (0 to 5) and, on the cash box, this collector.
    int _paginaConstruida = -1;
    std::optional<QString> _cajaConstruida;
    std::optional<QString> _cobradorCaja;
    QTimer* _timer = nullptr;
    QSet<QString> _claves;
    bool _revisando = false;
    std::optional<nlohmann::ordered_json> _capital;
    int _ticks = 0;
    // Capital reads are answered in any order: only a reply newer than the one shown is taken.
    int _pedidoCapital = 0;
    int _capitalAplicado = 0;
    // Raised by every change of the work mode, so that an older /negocio reply cannot undo it.
    int _cambiosModo = 0;
    int _respuestasCapital = 0;
    int _respuestasModo = 0;
    bool _riel = true;

    QVBoxLayout* _columnaPagina = nullptr;
    QWidget* _aviso = nullptr;
    QWidget* _paginaActual = nullptr;
    NavegacionDueno* _rielNav = nullptr;
    NavegacionDueno* _barraNav = nullptr;
    QWidget* _divisor = nullptr;
    QMenu* _menu = nullptr;
    QMetaObject::Connection _escuchaModo;
    QMetaObject::Connection _escuchaTutorial;
    TutorialHost* _tutorial = nullptr;
    bool _tutorialAlMostrar = false; // asked for while the shell was not on screen
    bool _tutorialSolo = false;      // the work mode the steps shown were built for
    bool _tutorialPorSaber = false;  // the store has not yet said whether the tour is due
    bool _avisoAbierto = false;      // the closing reminder is on screen
    bool _tutorialTrasAviso = false; // a tour asked for while the reminder shows
};

} // namespace tamarel
