#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;

namespace tamarel {

// Finds the element a step points at, or null while it does not exist.
using ObjetivoTutorial = std::function<QWidget*()>;

// A process-wide mark that a screen puts on the element an owner step points at.
class ClaveTutorial {
public:
    explicit ClaveTutorial(QString etiqueta) : _etiqueta(std::move(etiqueta)) {}
    const QString& etiqueta() const { return _etiqueta; }
    void marcar(QWidget* elemento) { _elemento = elemento; }
    QWidget* elemento() const { return _elemento; }
    ObjetivoTutorial objetivo() const {
        return [this] { return static_cast<QWidget*>(_elemento); };
    }

private:
    QString _etiqueta;
    QPointer<QWidget> _elemento;
};

namespace ClavesTutorial {
ClaveTutorial& equipoCobrador();
ClaveTutorial& equipoRuta();
ClaveTutorial& capitalAgregar();
} // namespace ClavesTutorial

// A widget as a step's target; the target is gone once the widget is.
ObjetivoTutorial objetivoDe(QWidget* elemento);

struct PasoTutorial {
    ObjetivoTutorial objetivo; // empty: a centred card without hole or arrow
    QString titulo;
    QString texto;
    std::function<void()> alEntrar;
};

// The overlay's geometry, as plain functions of the area and the target.
namespace geometria_tutorial {

inline constexpr double kAltoSupuesto = 230; // the card's height when it is not known
inline constexpr double kMargen = 16;

// min(W - 32, 380).
double anchoTarjeta(double anchoArea);
// The target's rectangle grown by 6 on every side.
QRectF hueco(const QRectF& objetivo);
// Where the card of height `alto` goes: centred without a hole; else beside, above or below the
// grown target `h`, always inside the area with its whole height when it fits.
QRectF tarjeta(QSizeF area, std::optional<QRectF> h, double alto = kAltoSupuesto);
// The point of `r` nearest to `p`; a point inside gives the middle of the top edge.
QPointF puntoMasCercano(const QRectF& r, QPointF p);
// The pulsing ring's rounded rectangle for the pulse value t.
QRectF anillo(const QRectF& h, double t);

struct Flecha {
    QPointF inicio, control, fin;
    QPointF punta1, punta2; // the head's other two corners
};
Flecha flecha(const QRectF& tarjeta, const QRectF& h, double t);

} // namespace geometria_tutorial

class CapaPulso;

// Covers `pagina` (as a child that follows its size) with the guided tour while it has steps: the
// dimmed page with a rounded hole around the current target, a pulsing ring, a curved arrow and
// the step card. Nothing of the page can be used while the tour shows: clicks, the keyboard focus
// and the page's shortcuts stay with the card. The pulse repaints only its own opaque layer around
// the hole (over a picture of the page taken when the step or the layout changes), never the page.
class TutorialHost : public QWidget {
    Q_OBJECT
public:
    explicit TutorialHost(QWidget* pagina, std::function<void()> alTerminar = {});
    ~TutorialHost() override;

    // Steps start the tour at step 0 (when there were none); none ends it.
    void setPasos(std::optional<std::vector<PasoTutorial>> pasos);
    void setAlTerminar(std::function<void()> alTerminar) { _alTerminar = std::move(alTerminar); }
    bool activo() const { return _pasos.has_value(); }
    int indice() const { return _indice; }
    // The target's rectangle in this widget's coordinates, or none.
    std::optional<QRectF> objetivo() const { return _hueco; }
    QRectF rectTarjeta() const;
    QWidget* tarjeta() const { return _tarjeta; }

    // The step label of step i of n: "Primeros pasos", then "Paso i de n-1".
    static QString etiquetaPaso(int i, int n);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Draws the ring and the arrow for the pulse value t, in this widget's coordinates.
    void pintarPulso(QPainter& p, double t) const;
    friend class CapaPulso;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void _entrar(int i);
    void _medir(bool remedir);
    void _colocar();
    void _terminar();
    void _siguiente();
    void _prepararCapa();
    void _vigilar(bool activo);
    double _pulso() const;

    QPointer<QWidget> _pagina;
    std::optional<std::vector<PasoTutorial>> _pasos;
    std::function<void()> _alTerminar;
    int _indice = 0;
    std::optional<QRectF> _hueco;
    bool _medido = false; // the current step's first measurement has run
    QTimer* _medicion;
    QTimer* _cuadro;
    QElapsedTimer _reloj;

    QWidget* _capa;
    QWidget* _tarjeta;
    QScrollArea* _textos;
    QLabel* _etiqueta;
    QLabel* _titulo;
    QLabel* _texto;
    QPushButton* _omitir;
    QToolButton* _atras;
    QPushButton* _primario;
};

} // namespace tamarel
