#include "ui/kit/lista.h"

#include "ui/kit/estilo.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"

#include <QAbstractItemModel>
#include <QCache>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QTextOption>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVarLengthArray>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace tamarel {

namespace {

constexpr int kAvatar = Size::avatar;
constexpr int kIcono = 24;
constexpr int kMarca = 18;
constexpr int kBoton = Size::button;
constexpr int kAltoEtiqueta = 20;
constexpr int kEntreLineas = 2;
constexpr int kRadio = 12;
// A chooser's box: its text's left margin, its arrow and the arrow's right margin.
constexpr int kFlecha = 20;
constexpr int kRellenoElector = Space::m + Space::xs + kFlecha + Space::xs;
constexpr int kBordeFoco = 2;
constexpr qreal kHover = 0.08;
// The value and its detail never take more than this share of the row; past it they are cut too.
constexpr double kParteFinal = 0.6;

// The type scale of the style sheet for the texts of a row: body large, body medium, a semi-bold
// title medium and body small.
struct Fuentes {
    QFont titulo = Theme::textFont(16);
    QFont linea = Theme::textFont(14);
    QFont valor = Theme::textFont(16, QFont::DemiBold);
    QFont detalle = Theme::textFont(12);
    QFont inicial = Theme::textFont(kAvatar * 2 / 5, QFont::Medium);
    QFont accion = Theme::textFont(14, QFont::Medium);
    QFont etiqueta = Theme::textFont(12, QFont::Medium);
    QFont icono = Theme::iconFont(kIcono);
    QFont iconoMarca = Theme::iconFont(kMarca - kBordeFoco);
    QFont encabezado = Theme::textFont(14, QFont::Medium);
    QFont elector = Theme::textFont(14);
    QFont flecha = Theme::iconFont(20);
    int altoEncabezado = QFontMetrics(encabezado).height();
    int altoTitulo = QFontMetrics(titulo).height();
    int altoLinea = QFontMetrics(linea).height();
    int altoValor = QFontMetrics(valor).height();
    int altoDetalle = QFontMetrics(detalle).height();
};

const Fuentes& fuentes() {
    static const Fuentes f;
    return f;
}

// A text of a row, laid out once. Scrolling, hovering and every reload draw the same texts again,
// and laying a text out (shaping it) is most of what painting a row costs.
struct TextoListo {
    QStaticText texto;
    qreal ancho = 0;
    qreal alto = 0;
};

// Bounded: it holds the texts of the rows painted lately, not of the whole list.
constexpr int kTextosListos = 4096;

// By value: the next text laid out may push this one out of the cache. With `ancho` the text wraps
// onto as many lines as that width needs (a word longer than the width breaks anywhere); the same
// entry serves the row's measure and its paint, so a wrapped text is laid out once. A text to paint
// is laid out in the font as the painter holds it (`pintada`, resolved for its device): one laid out
// in another font is laid out again when it is first drawn.
TextoListo listo(const QFont& fuente, const QString& t, int ancho = -1, const QFont* pintada = nullptr) {
    static QCache<std::pair<std::pair<const QFont*, int>, QString>, TextoListo> cache(kTextosListos);
    const std::pair<std::pair<const QFont*, int>, QString> clave{{&fuente, ancho}, t};
    if (const TextoListo* hecho = cache.object(clave))
        return *hecho;
    auto* nuevo = new TextoListo;
    nuevo->texto.setText(t);
    nuevo->texto.setTextFormat(Qt::PlainText);
    nuevo->texto.setPerformanceHint(QStaticText::AggressiveCaching);
    if (ancho >= 0) {
        QTextOption opcion;
        opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        nuevo->texto.setTextOption(opcion);
        nuevo->texto.setTextWidth(ancho);
    }
    nuevo->texto.prepare(QTransform(), pintada ? *pintada : fuente);
    nuevo->ancho = nuevo->texto.size().width();
    nuevo->alto = nuevo->texto.size().height();
    TextoListo out = *nuevo;
    cache.insert(clave, nuevo);
    return out;
}

qreal anchoDe(const QFont& fuente, const QString& t) {
    return t.isEmpty() ? 0 : listo(fuente, t).ancho;
}

// A line that wraps takes one line's height while its text fits the width, so only the long ones
// are laid out at the row's width.
bool cabe(const QFont& fuente, const QString& t, int ancho) {
    return anchoDe(fuente, t) <= ancho;
}

int altoEnvuelto(const QFont& fuente, const QString& t, int ancho, int altoUnaLinea) {
    if (t.isEmpty() || ancho <= 0 || cabe(fuente, t, ancho))
        return altoUnaLinea;
    return std::max(altoUnaLinea, static_cast<int>(std::ceil(listo(fuente, t, ancho).alto)));
}

// Every text of a row bounded before it is measured or laid out: a multi-megabyte name would
// freeze the list. Cheap for the short texts of every row: they are shared, not copied.
FilaLista acotada(FilaLista f) {
    for (QString* t : {&f.inicial, &f.titulo, &f.valor, &f.detalle, &f.etiqueta, &f.accion, &f.elector})
        if (t->size() > kTextoMostradoMaximo)
            *t = acotarTexto(*t);
    for (LineaFila& l : f.lineas)
        if (l.texto.size() > kTextoMostradoMaximo)
            l.texto = acotarTexto(l.texto);
    return f;
}

bool esEncabezado(const QModelIndex& index) {
    return index.isValid() && index.data(RolLista::encabezado).toBool();
}

// One line of text inside `caja`, centred on its height, cut with an ellipsis when it does not fit.
// Where the text went.
QRectF dibujar(QPainter* p, const QFont& fuente, const QRect& caja, const QString& t,
               Qt::Alignment alineado) {
    if (t.isEmpty())
        return {};
    p->setFont(fuente);
    TextoListo l = listo(fuente, t, -1, &p->font());
    if (l.ancho > caja.width())
        l = listo(fuente, QFontMetrics(fuente).elidedText(t, Qt::ElideRight, caja.width()), -1, &p->font());
    qreal x = caja.left();
    if (alineado & Qt::AlignRight)
        x = caja.right() + 1 - l.ancho;
    else if (alineado & Qt::AlignHCenter)
        x = caja.left() + (caja.width() - l.ancho) / 2;
    const QPointF en(x, caja.top() + (caja.height() - l.alto) / 2);
    p->drawStaticText(en, l.texto);
    return {en, QSizeF(l.ancho, l.alto)};
}

// A round avatar, filled once per size, colour and pixel ratio and then copied: filling an
// antialiased circle costs more than all the rest of a row, and every row draws the same one.
void dibujarCirculo(QPainter* p, const QRect& caja, const QColor& color) {
    const qreal escala = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    using Clave = std::tuple<int, int, QRgb, qint64>;
    // Images, not pixmaps: kept past the application object, they need none to be let go.
    static std::map<Clave, QImage> hechos;
    const Clave clave{caja.width(), caja.height(), color.rgba(), qRound64(escala * 1000)};
    auto it = hechos.find(clave);
    if (it == hechos.end()) {
        // Sizes and colours come from the theme: a handful. Kept bounded all the same.
        if (hechos.size() >= 32)
            hechos.clear();
        QImage circulo(caja.size() * escala, QImage::Format_ARGB32_Premultiplied);
        circulo.setDevicePixelRatio(escala);
        circulo.fill(Qt::transparent);
        QPainter q(&circulo);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        q.drawEllipse(QRect(QPoint(0, 0), caja.size()));
        q.end();
        it = hechos.emplace(clave, std::move(circulo)).first;
    }
    p->drawImage(caja.topLeft(), it->second);
}

bool filaActua(const QModelIndex& index) {
    if (esEncabezado(index))
        return false;
    const QVariant v = index.data(RolLista::actua);
    return !v.isValid() || v.toBool();
}

// Where the parts of a row go inside its rectangle (the gap below excluded).
struct Geometria {
    QRect marca;
    QRect inicio;
    QRect accion;
    QRect elector;
    QRect etiqueta;
    QRect textos; // the column of the title and its lines
    QRect final;  // the column of the value and its detail
    int altoTextos = 0;
    int altoFinal = 0;
    QVarLengthArray<int, 4> altoLineas; // each line under the title, wrapped ones at the column's width

    Geometria(const FilaLista& fila, const QRect& r) {
        const Fuentes& f = fuentes();
        const QRect dentro = r.adjusted(PintorFila::kSangria, Space::s, -PintorFila::kSangria, -Space::s);
        int x = dentro.left();
        const int centroY = dentro.top() + dentro.height() / 2;
        if (fila.marca != FilaLista::Marca::ninguna) {
            marca = QRect(x + (kIcono - kMarca) / 2, centroY - kMarca / 2, kMarca, kMarca);
            x += kIcono + Space::m;
        }
        if (fila.inicio != FilaLista::Inicio::ninguno) {
            // An icon keeps its own width, so that it starts where the row's insides start.
            const int lado = fila.inicio == FilaLista::Inicio::icono ? kIcono : kAvatar;
            inicio = QRect(x, dentro.top() + (dentro.height() - lado) / 2, lado, lado);
            x += lado + Space::l;
        }
        int derecha = dentro.right() + 1; // past the last column still free
        if (fila.accion.isEmpty() && fila.huecoAccion) {
            derecha -= kBoton + Space::s;
        } else if (!fila.accion.isEmpty()) {
            // A tonal button has a button's padding; a text button a narrower one.
            const int relleno = fila.accionTonal ? Space::xl : Space::m;
            const int ancho = fila.iconoAccion
                                  ? kBoton
                                  : static_cast<int>(std::ceil(anchoDe(f.accion, fila.accion))) + 2 * relleno;
            accion = QRect(derecha - ancho, centroY - kBoton / 2, ancho, kBoton);
            derecha = accion.left() - Space::s;
        }
        if (!fila.elector.isEmpty()) {
            const int ancho =
                fila.anchoElector > 0
                    ? fila.anchoElector
                    : static_cast<int>(std::ceil(anchoDe(f.elector, fila.elector))) + kRellenoElector;
            elector = QRect(derecha - ancho, centroY - kBoton / 2, ancho, kBoton);
            derecha = elector.left() - Space::s;
        }
        if (!fila.etiqueta.isEmpty()) {
            const int ancho = static_cast<int>(std::ceil(anchoDe(f.etiqueta, fila.etiqueta))) + 2 * Space::s;
            etiqueta = QRect(derecha - ancho, centroY - kAltoEtiqueta / 2, ancho, kAltoEtiqueta);
            derecha = etiqueta.left() - Space::s;
        }
        const qreal avance = std::max(anchoDe(f.valor, fila.valor), anchoDe(f.detalle, fila.detalle));
        // Rounded up: eliding at the exact advance would cut a text that fits.
        int anchoFinal = avance > 0 ? static_cast<int>(std::ceil(avance)) + 1 : 0;
        anchoFinal = std::min(anchoFinal, static_cast<int>((derecha - 1 - x) * kParteFinal));
        anchoFinal = std::max(anchoFinal, 0);
        altoFinal = (fila.valor.isEmpty() ? 0 : f.altoValor) +
                    (fila.detalle.isEmpty() ? 0 : kEntreLineas + f.altoDetalle);
        final = QRect(derecha - anchoFinal, dentro.top() + (dentro.height() - altoFinal) / 2, anchoFinal,
                      altoFinal);
        const int finTextos = anchoFinal > 0 ? final.left() - Space::m : derecha;
        const int anchoTextos = std::max(0, finTextos - x);
        altoTextos = f.altoTitulo;
        for (const LineaFila& l : fila.lineas) {
            altoLineas.push_back(l.envolver ? altoEnvuelto(f.linea, l.texto, anchoTextos, f.altoLinea)
                                            : f.altoLinea);
            altoTextos += kEntreLineas + altoLineas.back();
        }
        textos = QRect(x, dentro.top() + (dentro.height() - altoTextos) / 2, anchoTextos, altoTextos);
    }
};

} // namespace

// ---- PintorFila

PintorFila::PintorFila(QObject* parent) : QStyledItemDelegate(parent) {}

FilaLista PintorFila::fila(const QModelIndex& index) const {
    return index.data(RolLista::fila).value<FilaLista>();
}

namespace {

int alturaDeTextos(int textos) {
    const Fuentes& f = fuentes();
    const int final = f.altoValor + kEntreLineas + f.altoDetalle;
    return Space::s + std::max({kAvatar, textos, final}) + Space::s + Space::xs;
}

} // namespace

QString inicialDe(const QString& nombre) {
    // Lists of thousands of names make a letter for each: those of plain ASCII are made once.
    static const std::array<QString, 128> ascii = [] {
        std::array<QString, 128> a;
        for (char16_t c = 0; c < 128; ++c)
            a[c] = QString(QChar(c)).toUpper();
        return a;
    }();
    for (const QChar ch : nombre) {
        if (ch.isSpace())
            continue;
        return ch.unicode() < 128 ? ascii[ch.unicode()] : QString(ch).toUpper();
    }
    return QString();
}

int PintorFila::altura(int lineas) {
    const Fuentes& f = fuentes();
    return alturaDeTextos(f.altoTitulo + lineas * (kEntreLineas + f.altoLinea));
}

int PintorFila::altura(const FilaLista& fila, int ancho) {
    if (fila.encabezado)
        return alturaEncabezado();
    // Only the width matters to the columns; the height given here is any.
    return alturaDeTextos(Geometria(acotada(fila), QRect(0, 0, ancho, altura(0))).altoTextos);
}

int PintorFila::alturaEncabezado() {
    return Space::l + fuentes().altoEncabezado + Space::xs + Space::xs;
}

PintorFila::Medida PintorFila::medir(const QModelIndex& index, int anchoFila, bool estimar) const {
    // The width a row asks for is the least it needs; the list gives every row its own width.
    if (esEncabezado(index))
        return {alturaEncabezado(), true, false};
    const bool envuelve = index.data(RolLista::envuelve).toBool();
    if (envuelve && !estimar)
        return {altura(fila(index), anchoFila), true, true};
    const QVariant lineas = index.data(RolLista::lineas);
    const int n = lineas.isValid() ? lineas.toInt() : static_cast<int>(fila(index).lineas.size());
    return {altura(n), envuelve, envuelve, !envuelve};
}

QSize PintorFila::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* lista = qobject_cast<const Lista*>(option.widget);
    std::optional<Medida> m = lista ? lista->medidaDe(index) : std::nullopt;
    if (!m)
        m = medir(index, lista ? lista->anchoFilas() : option.rect.width());
    return {m->angosta ? kAvatar : std::max(option.rect.width(), kAvatar), m->alto};
}

void PintorFila::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const FilaLista f = acotada(fila(index));
    const QRect r = option.rect.adjusted(0, 0, 0, -Space::xs);
    const Fuentes& fu = fuentes();
    const auto* lista = qobject_cast<const Lista*>(option.widget);
    p->save();
    // The divider lies in the gap under the row, and never next to a heading.
    if (lista && lista->divisores() && !f.encabezado) {
        const QModelIndex siguiente = index.siblingAtRow(index.row() + 1);
        if (siguiente.isValid() && !esEncabezado(siguiente)) {
            const int y = option.rect.bottom() - Space::xs / 2;
            p->setPen(QPen(Theme::color(&ColorRoles::outlineVariant), 1));
            p->drawLine(option.rect.left() + Space::m, y, option.rect.right() - Space::m, y);
        }
    }
    if (f.encabezado) {
        p->setPen(Theme::color(&ColorRoles::primary));
        const QRect caja(r.left() + Space::m, r.bottom() + 1 - Space::xs - fu.altoEncabezado,
                         r.width() - 2 * Space::m, fu.altoEncabezado);
        dibujar(p, fu.encabezado, caja, f.titulo, Qt::AlignLeft);
        p->restore();
        return;
    }
    const Geometria g(f, r);
    p->setRenderHint(QPainter::Antialiasing);

    const bool actua = filaActua(index);
    if (actua && (option.state & QStyle::State_MouseOver)) {
        QColor velo = Theme::color(&ColorRoles::onSurface);
        velo.setAlphaF(kHover);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(r), kRadio, kRadio);
        p->fillPath(forma, velo);
    }
    // Any row shows where the keyboard is, once the keyboard brought the focus to the list; a click
    // that focuses the list (on a row's menu) draws no ring.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        p->setPen(QPen(Theme::color(&ColorRoles::primary), kBordeFoco));
        p->setBrush(Qt::NoBrush);
        const qreal m = kBordeFoco / 2.0;
        p->drawRoundedRect(QRectF(r).adjusted(m, m, -m, -m), kRadio, kRadio);
    }

    if (f.marca != FilaLista::Marca::ninguna) {
        const bool marcada = f.marca == FilaLista::Marca::marcada;
        const QRectF caja = QRectF(g.marca).adjusted(1, 1, -1, -1);
        if (marcada) {
            p->setPen(Qt::NoPen);
            p->setBrush(Theme::color(&ColorRoles::primary));
        } else {
            p->setPen(QPen(Theme::color(&ColorRoles::onSurfaceVariant), kBordeFoco));
            p->setBrush(Qt::NoBrush);
        }
        p->drawRoundedRect(caja, kBordeFoco, kBordeFoco);
        if (marcada) {
            p->setPen(Theme::color(&ColorRoles::onPrimary));
            dibujar(p, fu.iconoMarca, g.marca, QString(QChar(Glyph::check)), Qt::AlignCenter);
        }
    }

    if (f.inicio == FilaLista::Inicio::avatar) {
        dibujarCirculo(
            p, g.inicio,
            Theme::color(f.avatarAlerta ? &ColorRoles::errorContainer : &ColorRoles::secondaryContainer));
        p->setPen(
            Theme::color(f.avatarAlerta ? &ColorRoles::onErrorContainer : &ColorRoles::onSecondaryContainer));
        dibujar(p, fu.inicial, g.inicio, f.inicial, Qt::AlignCenter);
    } else if (f.inicio == FilaLista::Inicio::icono) {
        p->setPen(Theme::color(f.apagada ? &ColorRoles::outline : f.rolIcono));
        dibujar(p, fu.icono, g.inicio, QString(QChar(f.icono)), Qt::AlignCenter);
    }

    if (!f.elector.isEmpty()) {
        const QRectF caja = QRectF(g.elector).adjusted(0.5, 0.5, -0.5, -0.5);
        if (lista && g.elector.contains(lista->posicionRaton())) {
            QColor velo = Theme::color(&ColorRoles::onSurface);
            velo.setAlphaF(kHover);
            QPainterPath forma;
            forma.addRoundedRect(caja, Space::xs, Space::xs);
            p->fillPath(forma, velo);
        }
        p->setPen(QPen(Theme::color(&ColorRoles::outline), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(caja, Space::xs, Space::xs);
        const QRect flecha(g.elector.right() + 1 - Space::xs - kFlecha, g.elector.top(), kFlecha,
                           g.elector.height());
        p->setPen(Theme::color(&ColorRoles::onSurfaceVariant));
        dibujar(p, fu.flecha, flecha, QString(QChar(Glyph::expandMore)), Qt::AlignCenter);
        p->setPen(Theme::color(&ColorRoles::onSurface));
        dibujar(p, fu.elector,
                QRect(g.elector.left() + Space::m, g.elector.top(),
                      flecha.left() - Space::xs - g.elector.left() - Space::m, g.elector.height()),
                f.elector, Qt::AlignLeft);
    }

    auto texto = [p](const QFont& fuente, const QColor& color, const QRect& caja, const QString& t,
                     Qt::Alignment alineado) {
        p->setPen(color);
        dibujar(p, fuente, caja, t, alineado);
    };
    int y = g.textos.top();
    p->setPen(colorDe(f.tituloTachado || f.apagada ? Tone::Muted : Tone::Normal));
    const QRectF titulo = dibujar(p, fu.titulo, QRect(g.textos.left(), y, g.textos.width(), fu.altoTitulo),
                                  f.titulo, Qt::AlignLeft);
    // The stroke is drawn here: a static text's own strike-out is misplaced.
    if (f.tituloTachado && !titulo.isEmpty()) {
        const QFontMetricsF m(fu.titulo);
        const qreal trazo = titulo.top() + m.ascent() - m.strikeOutPos();
        p->setPen(QPen(colorDe(Tone::Muted), std::max(1.0, m.lineWidth())));
        p->drawLine(QPointF(titulo.left(), trazo), QPointF(titulo.right(), trazo));
    }
    y += fu.altoTitulo;
    for (int i = 0, n = int(f.lineas.size()); i < n; ++i) {
        const LineaFila& l = f.lineas[i];
        const int alto = g.altoLineas[i];
        y += kEntreLineas;
        if (alto > fu.altoLinea) {
            p->setPen(colorDe(l.tono));
            p->setFont(fu.linea);
            p->drawStaticText(QPointF(g.textos.left(), y),
                              listo(fu.linea, l.texto, g.textos.width(), &p->font()).texto);
        } else {
            texto(fu.linea, colorDe(l.tono), QRect(g.textos.left(), y, g.textos.width(), fu.altoLinea),
                  l.texto, Qt::AlignLeft);
        }
        y += alto;
    }

    y = g.final.top();
    if (!f.valor.isEmpty()) {
        texto(fu.valor, colorDe(f.tonoValor), QRect(g.final.left(), y, g.final.width(), fu.altoValor),
              f.valor, Qt::AlignRight);
        y += fu.altoValor + kEntreLineas;
    }
    if (!f.detalle.isEmpty())
        texto(fu.detalle, colorDe(Tone::Muted), QRect(g.final.left(), y, g.final.width(), fu.altoDetalle),
              f.detalle, Qt::AlignRight);

    if (!f.etiqueta.isEmpty()) {
        QPainterPath pildora;
        pildora.addRoundedRect(QRectF(g.etiqueta), kAltoEtiqueta / 2.0, kAltoEtiqueta / 2.0);
        p->fillPath(pildora, Theme::color(&ColorRoles::secondaryContainer));
        p->setPen(Theme::color(&ColorRoles::onSecondaryContainer));
        dibujar(p, fu.etiqueta, g.etiqueta, f.etiqueta, Qt::AlignCenter);
    }

    if (!f.accion.isEmpty()) {
        const bool tonal = f.accionTonal && !f.iconoAccion;
        QPainterPath forma;
        forma.addRoundedRect(QRectF(g.accion), g.accion.height() / 2.0, g.accion.height() / 2.0);
        if (tonal)
            p->fillPath(forma, Theme::color(&ColorRoles::secondaryContainer));
        if (lista && g.accion.contains(lista->posicionRaton())) {
            QColor velo = Theme::color(tonal ? &ColorRoles::onSecondaryContainer : &ColorRoles::primary);
            velo.setAlphaF(kHover);
            p->fillPath(forma, velo);
        }
        if (f.iconoAccion) {
            p->setPen(Theme::color(&ColorRoles::onSurfaceVariant));
            dibujar(p, fu.icono, g.accion, QString(QChar(f.iconoAccion)), Qt::AlignCenter);
        } else {
            p->setPen(Theme::color(tonal ? &ColorRoles::onSecondaryContainer : &ColorRoles::primary));
            dibujar(p, fu.accion, g.accion, f.accion, Qt::AlignCenter);
        }
    }
    p->restore();
}

QStringList PintorFila::textosCortados(const FilaLista& entera, int ancho) {
    const FilaLista fila = acotada(entera);
    if (fila.encabezado)
        return {};
    const Geometria g(fila, QRect(0, 0, ancho, altura(static_cast<int>(fila.lineas.size()))));
    const Fuentes& f = fuentes();
    QStringList out;
    auto ver = [&out](const QFont& fuente, const QString& t, int espacio) {
        if (anchoDe(fuente, t) > espacio)
            out << t;
    };
    ver(f.titulo, fila.titulo, g.textos.width());
    for (const LineaFila& l : fila.lineas)
        if (!l.envolver)
            ver(f.linea, l.texto, g.textos.width());
    ver(f.valor, fila.valor, g.final.width());
    if (!fila.elector.isEmpty())
        ver(f.elector, fila.elector, g.elector.width() - kRellenoElector);
    ver(f.detalle, fila.detalle, g.final.width());
    return out;
}

QRect PintorFila::rectAccion(const FilaLista& fila, const QRect& r) {
    if (fila.accion.isEmpty() || fila.encabezado)
        return {};
    return Geometria(acotada(fila), r.adjusted(0, 0, 0, -Space::xs)).accion;
}

QRect PintorFila::rectElector(const FilaLista& fila, const QRect& r) {
    if (fila.elector.isEmpty() || fila.encabezado)
        return {};
    return Geometria(acotada(fila), r.adjusted(0, 0, 0, -Space::xs)).elector;
}

bool PintorFila::editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) {
    // The check box is painted, not edited: a tap on the row goes to the list's `activada`.
    return false;
}

bool PintorFila::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                           const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const FilaLista f = acotada(fila(index));
    if (f.iconoAccion && rectAccion(f, option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(),
                           QStringLiteral("<qt>") + f.accion.toHtmlEscaped() + QStringLiteral("</qt>"),
                           view->viewport(), rectAccion(f, option.rect));
        return true;
    }
    // Only what the row had to cut, in full and as plain text.
    const QStringList cortados = textosCortados(f, option.rect.width());
    if (cortados.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QStringList escapados;
    for (const QString& t : cortados)
        escapados << t.toHtmlEscaped();
    QToolTip::showText(event->globalPos(),
                       QStringLiteral("<qt>") + escapados.join(QStringLiteral("<br>")) +
                           QStringLiteral("</qt>"),
                       view->viewport(), option.rect);
    return true;
}

// ---- ModeloLista

ModeloLista::ModeloLista(QObject* parent) : QAbstractListModel(parent) {}

void ModeloLista::poner(QVector<EntradaLista> entradas) {
    for (EntradaLista& e : entradas) {
        e.fila = acotada(std::move(e.fila));
        if (e.accesible.size() > kTextoMostradoMaximo)
            e.accesible = acotarTexto(e.accesible);
    }
    beginResetModel();
    _entradas = std::move(entradas);
    endResetModel();
}

int ModeloLista::fila(const QString& clave) const {
    for (int i = 0, n = int(_entradas.size()); i < n; ++i)
        if (_entradas[i].clave == clave)
            return i;
    return -1;
}

void ModeloLista::marcar(int fila, bool marcada) {
    if (fila < 0 || fila >= int(_entradas.size()) || _entradas[fila].fila.marca == FilaLista::Marca::ninguna)
        return;
    _entradas[fila].fila.marca = marcada ? FilaLista::Marca::marcada : FilaLista::Marca::sinMarcar;
    const QModelIndex i = index(fila, 0);
    emit dataChanged(i, i, {RolLista::fila, Qt::CheckStateRole});
}

int ModeloLista::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_entradas.size());
}

QString ModeloLista::textoAccesible(const FilaLista& f) {
    QStringList partes{f.titulo};
    for (const LineaFila& l : f.lineas)
        partes << l.texto;
    for (const QString* t : {&f.elector, &f.valor, &f.detalle, &f.etiqueta})
        if (!t->isEmpty())
            partes << *t;
    return partes.join(QStringLiteral(", "));
}

QVariant ModeloLista::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_entradas.size()))
        return {};
    const EntradaLista& e = _entradas[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        // None for a heading: the type-ahead search passes over it.
        return e.fila.encabezado ? QVariant() : QVariant(e.fila.titulo);
    case RolLista::clave:
        return e.clave;
    case RolLista::lineas:
        return int(e.fila.lineas.size());
    case RolLista::fila:
        return QVariant::fromValue(e.fila);
    case RolLista::actua:
        return e.actua && !e.fila.encabezado;
    case RolLista::encabezado:
        return e.fila.encabezado;
    case RolLista::envuelve:
        return std::any_of(e.fila.lineas.cbegin(), e.fila.lineas.cend(),
                           [](const LineaFila& l) { return l.envolver; });
    case Qt::AccessibleTextRole:
        return e.accesible.isEmpty() ? textoAccesible(e.fila) : e.accesible;
    case Qt::AccessibleDescriptionRole:
        return e.fila.accion.isEmpty() ? QVariant() : QVariant(e.fila.accion);
    case Qt::CheckStateRole:
        return estadoDeMarca(e.fila);
    default:
        return {};
    }
}

QVariant FilasAlPintar::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int fila = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return tituloDe(fila);
    case RolLista::clave:
        return claveDe(fila);
    case RolLista::lineas:
        return lineasDe(fila);
    case RolLista::fila:
        return QVariant::fromValue(filaDe(fila));
    case RolLista::actua:
        return actuaDe(fila);
    case RolLista::envuelve:
        return envuelveDe(fila);
    case Qt::AccessibleTextRole:
        return accesibleDe(fila);
    case Qt::AccessibleDescriptionRole: {
        const QString accion = filaDe(fila).accion;
        return accion.isEmpty() ? QVariant() : QVariant(accion);
    }
    default:
        return {};
    }
}

QString FilasAlPintar::accesibleDe(int fila) const {
    return ModeloLista::textoAccesible(filaDe(fila));
}

bool FilasAlPintar::envuelveDe(int) const {
    return false;
}

bool FilasAlPintar::actuaDe(int) const {
    return true;
}

QVariant ModeloLista::estadoDeMarca(const FilaLista& fila) {
    if (fila.marca == FilaLista::Marca::ninguna)
        return {};
    return fila.marca == FilaLista::Marca::marcada ? Qt::Checked : Qt::Unchecked;
}

Qt::ItemFlags ModeloLista::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    // Checkable, so that a screen reader says whether a row is chosen.
    if (index.isValid() && index.row() < int(_entradas.size()) &&
        _entradas[index.row()].fila.marca != FilaLista::Marca::ninguna)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// ---- Lista

Lista::Lista(QWidget* parent) : QListView(parent) {
    setItemDelegate(new PintorFila(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAttribute(Qt::WA_Hover);
    // The rows lie on the surface of the page around them.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(&Theme::instance(), &Theme::changed, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (rectAccion(index).contains(_soltado))
            emit accionada(index);
        else if (rectElector(index).contains(_soltado))
            emit electorPulsado(index);
        else if (actua(index))
            emit activada(index);
    });
}

void Lista::setModel(QAbstractItemModel* nuevo) {
    if (QAbstractItemModel* viejo = model())
        disconnect(viejo, nullptr, this, nullptr);
    // Before: nothing asked during the swap reads the old rows' measures; after: nor does anything
    // measured while the view still held the old model.
    _medidasValidas = false;
    QListView::setModel(nuevo);
    _medidasValidas = false;
    _exactasHasta = 0;
    if (!nuevo)
        return;
    // A reload keeps the current row (the keyboard's place) by its key, without scrolling to it.
    connect(nuevo, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex actual = currentIndex();
        _claveActual = actual.isValid() ? actual.data(RolLista::clave).toString() : QString();
    });
    connect(nuevo, &QAbstractItemModel::modelReset, this, [this] {
        // Laid out at once rather than on the view's zero timer, which would come after the
        // paint already due and paint the rows a second time. A hidden list is laid out when shown.
        // The old rows' measures go first, so that the layout measures the new rows, once.
        _alCambiarFilas();
        if (isVisible()) {
            // Rows all of one height are laid out from one of them instead of row by row.
            _medir(anchoFilas());
            setUniformItemSizes(_iguales);
            doItemsLayout();
            // A scroll bar the new rows bring is shown with them: its repaint, and its frame's, is
            // asked now, not after the frame already due, which would paint it a second time.
            QScrollBar* barra = verticalScrollBar();
            QCoreApplication::sendPostedEvents(barra, QEvent::UpdateLater);
            QCoreApplication::sendPostedEvents(barra->parentWidget(), QEvent::UpdateLater);
        }
        if (_claveActual.isEmpty())
            return;
        const QString clave = std::exchange(_claveActual, QString());
        for (int fila = 0, n = model()->rowCount(rootIndex()); fila < n; ++fila) {
            const QModelIndex i = model()->index(fila, modelColumn(), rootIndex());
            if (i.data(RolLista::clave).toString() == clave) {
                const bool scroll = hasAutoScroll();
                setAutoScroll(false);
                selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
                setAutoScroll(scroll);
                break;
            }
        }
    });
    for (auto senal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(nuevo, senal, this, &Lista::_alCambiarFilas);
    connect(nuevo, &QAbstractItemModel::layoutChanged, this, &Lista::_alCambiarFilas);
    connect(nuevo, &QAbstractItemModel::dataChanged, this, &Lista::_alCambiarFilas);
}

void Lista::setAjustarAlContenido(bool ajustar) {
    _ajustar = ajustar;
    setVerticalScrollBarPolicy(ajustar ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, ajustar ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    _alCambiarFilas();
}

void Lista::setAltoMaximo(int alto) {
    _altoMaximo = std::max(0, alto);
    if (!_ajustar)
        setSizePolicy(QSizePolicy::Expanding, _altoMaximo > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    _alCambiarFilas();
}

namespace {

// Lays its widget out wider than its place by the rows' inset on each side (a layout takes no
// negative margins: it reads them as the style's).
class EnElMargen : public QVBoxLayout {
public:
    explicit EnElMargen(int sangria) : _sangria(sangria) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
    }
    void setGeometry(const QRect& r) override {
        QVBoxLayout::setGeometry(r.adjusted(-_sangria, 0, _sangria, 0));
    }
    int heightForWidth(int ancho) const override { return QVBoxLayout::heightForWidth(ancho + 2 * _sangria); }
    int minimumHeightForWidth(int ancho) const override {
        return QVBoxLayout::minimumHeightForWidth(ancho + 2 * _sangria);
    }

private:
    int _sangria;
};

} // namespace

void ponerEnColumna(QBoxLayout* columna, QWidget* lista, int sangria) {
    auto* borde = new EnElMargen(sangria);
    columna->addLayout(borde);
    borde->addWidget(lista);
}

bool Lista::actua(const QModelIndex& index) const {
    return index.isValid() && filaActua(index);
}

QRect Lista::rectAccion(const QModelIndex& index) const {
    auto* pintor = qobject_cast<PintorFila*>(itemDelegate());
    if (!index.isValid() || !pintor)
        return {};
    return PintorFila::rectAccion(pintor->fila(index), visualRect(index));
}

QRect Lista::rectElector(const QModelIndex& index) const {
    auto* pintor = qobject_cast<PintorFila*>(itemDelegate());
    if (!index.isValid() || !pintor)
        return {};
    return PintorFila::rectElector(pintor->fila(index), visualRect(index));
}

void Lista::mouseReleaseEvent(QMouseEvent* event) {
    // Kept for the click that follows, which decides between the row and its action.
    _soltado = event->position().toPoint();
    QListView::mouseReleaseEvent(event);
    _soltado = {-1, -1};
}

void Lista::_alCambiarFilas() {
    _medidasValidas = false;
    // Other rows: those shown are laid out again when the list is.
    _exactasHasta = 0;
    setUniformItemSizes(false);
    if (_sigueSusFilas())
        updateGeometry();
}

void Lista::setDivisores(bool divisores) {
    if (divisores == _divisores)
        return;
    _divisores = divisores;
    viewport()->update();
}

int Lista::anchoFilas() const {
    return _anchoMedida >= 0 ? _anchoMedida : viewport()->width();
}

void Lista::_medir(int ancho) const {
    QAbstractItemModel* m = model();
    const int n = m ? m->rowCount(rootIndex()) : 0;
    if (_midiendo || (_medidasValidas && static_cast<int>(_medidas.size()) == n &&
                      (_anchoContenido == ancho || !_envueltas)))
        return;
    auto* pintor = qobject_cast<PintorFila*>(itemDelegate());
    // At another width the rows already laid out are laid out again, so that the height asked for
    // one width does not depend on the widths asked before.
    const int hechas = _medidasValidas && static_cast<int>(_medidas.size()) == n ? _exactasHasta : 0;
    _medidas.assign(static_cast<std::size_t>(n), {});
    _alturaContenido = 0;
    _envueltas = false;
    _iguales = n > 0;
    _midiendo = true;
    _anchoMedida = ancho;
    QStyleOptionViewItem opcion;
    initViewItemOption(&opcion);
    for (int fila = 0; fila < n; ++fila) {
        const QModelIndex i = m->index(fila, modelColumn(), rootIndex());
        PintorFila::Medida& medida = _medidas[static_cast<std::size_t>(fila)];
        if (pintor)
            medida = pintor->medir(i, ancho, true);
        else
            medida.alto = itemDelegate()->sizeHint(opcion, i).height();
        _alturaContenido += medida.alto;
        _envueltas = _envueltas || medida.envuelve;
        _iguales = _iguales && !medida.envuelve && !medida.angosta && medida.alto == _medidas.front().alto;
    }
    _anchoMedida = -1;
    _midiendo = false;
    _anchoContenido = ancho;
    _medidasValidas = true;
    _exactasHasta = 0;
    _medirHasta(hechas - 1);
}

bool Lista::_medirHasta(int ultima) const {
    auto* pintor = qobject_cast<PintorFila*>(itemDelegate());
    QAbstractItemModel* m = model();
    ultima = std::min(ultima, static_cast<int>(_medidas.size()) - 1);
    bool cambio = false;
    for (; _exactasHasta <= ultima; ++_exactasHasta) {
        PintorFila::Medida& medida = _medidas[static_cast<std::size_t>(_exactasHasta)];
        if (medida.exacta || !pintor || !m)
            continue;
        const PintorFila::Medida hecha =
            pintor->medir(m->index(_exactasHasta, modelColumn(), rootIndex()), _anchoContenido);
        cambio = cambio || hecha.alto != medida.alto;
        _alturaContenido += hecha.alto - medida.alto;
        medida = hecha;
    }
    return cambio;
}

int Lista::_ultimaMostrada() const {
    if (!isVisible() || !model())
        return -1;
    int abajo = viewport()->height() - 1;
    if (_ajustar)
        if (QScrollArea* area = _pagina(); area && area->viewport()->isAncestorOf(viewport()))
            abajo = std::min(
                abajo, viewport()->mapFrom(area->viewport(), QPoint(0, area->viewport()->height() - 1)).y());
    if (abajo < 0)
        return -1;
    const QModelIndex i = indexAt(QPoint(1, abajo));
    return i.isValid() ? i.row() : model()->rowCount(rootIndex()) - 1;
}

void Lista::_medirMostradas() {
    if (_midiendo || _mostrando || !model())
        return;
    _medir(anchoFilas());
    if (!_envueltas)
        return;
    const QScopedValueRollback<bool> mostrando(_mostrando, true);
    // Rows laid out grow, and push the last one shown up: a few rounds settle it.
    for (int vuelta = 0; vuelta < 8; ++vuelta) {
        const int ultima = _ultimaMostrada();
        if (ultima < _exactasHasta)
            return;
        if (!_medirHasta(ultima))
            continue;
        if (_sigueSusFilas())
            updateGeometry();
        QListView::doItemsLayout();
    }
}

void Lista::doItemsLayout() {
    QListView::doItemsLayout();
    _medirMostradas();
}

std::optional<PintorFila::Medida> Lista::medidaDe(const QModelIndex& index) const {
    if (_midiendo || !model() || index.model() != model() || index.parent() != rootIndex())
        return std::nullopt;
    _medir(anchoFilas());
    if (index.row() < 0 || index.row() >= static_cast<int>(_medidas.size()))
        return std::nullopt;
    return _medidas[static_cast<std::size_t>(index.row())];
}

bool Lista::_hayEnvueltas() const {
    if (!_medidasValidas)
        _medir(anchoFilas());
    return _envueltas;
}

int Lista::_sumarAlturas(int ancho) const {
    _medir(anchoFilas());
    auto* pintor = qobject_cast<PintorFila*>(itemDelegate());
    QAbstractItemModel* m = model();
    if (ancho == _anchoContenido || !_envueltas || !pintor || !m)
        return _alturaContenido;
    // A layout asking ahead for another width: the rows not laid out yet are estimated whatever the
    // width, so only the wrapping rows already laid out are measured again at it, and the list keeps
    // its measures for the width it has (measuring every row for each width asked costs as much as
    // the list's read).
    int alto = _alturaContenido;
    const int hechas = std::min(_exactasHasta, static_cast<int>(_medidas.size()));
    for (int fila = 0; fila < hechas; ++fila) {
        const PintorFila::Medida& medida = _medidas[static_cast<std::size_t>(fila)];
        if (medida.envuelve)
            alto += pintor->medir(m->index(fila, modelColumn(), rootIndex()), ancho).alto - medida.alto;
    }
    return alto;
}

int Lista::_altoPedido(int ancho) const {
    const int alto = _sumarAlturas(ancho) + 2 * frameWidth();
    return _altoMaximo > 0 && !_ajustar ? std::min(alto, _altoMaximo) : alto;
}

QSize Lista::sizeHint() const {
    if (!_sigueSusFilas())
        return QListView::sizeHint();
    return {QListView::sizeHint().width(), _altoPedido(viewport()->width())};
}

QSize Lista::minimumSizeHint() const {
    return _sigueSusFilas() ? QSize(QListView::minimumSizeHint().width(), sizeHint().height())
                            : QListView::minimumSizeHint();
}

bool Lista::hasHeightForWidth() const {
    return _sigueSusFilas() && _hayEnvueltas();
}

int Lista::heightForWidth(int ancho) const {
    if (!_sigueSusFilas())
        return QListView::heightForWidth(ancho);
    // The rows take the viewport's width, which is the list's less its frame (no scroll bar).
    return _altoPedido(std::max(0, ancho - 2 * frameWidth()));
}

void Lista::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Rows set while the list was hidden are laid out now, with the layout, rather than in the
    // paint, which would ask for a second frame.
    if (isVisible())
        executeDelayedItemsLayout();
    // Rows that wrap change their height with the width: lay them out again at the new one.
    const int ancho = viewport()->width();
    if (ancho == _anchoMaquetado)
        return;
    _anchoMaquetado = ancho;
    if (_hayEnvueltas()) {
        if (_sigueSusFilas())
            updateGeometry();
        doItemsLayout();
    }
}

QModelIndex Lista::moveCursor(CursorAction accion, Qt::KeyboardModifiers modifiers) {
    const QModelIndex destino = QListView::moveCursor(accion, modifiers);
    if (!esEncabezado(destino))
        return destino;
    // A heading is passed over, on in the direction of the move, else back.
    const bool haciaAbajo = accion == MoveDown || accion == MoveNext || accion == MoveRight ||
                            accion == MovePageDown || accion == MoveHome;
    QAbstractItemModel* m = model();
    const int n = m->rowCount(rootIndex());
    for (int paso : {haciaAbajo ? 1 : -1, haciaAbajo ? -1 : 1})
        for (int fila = destino.row() + paso; fila >= 0 && fila < n; fila += paso) {
            const QModelIndex i = m->index(fila, modelColumn(), rootIndex());
            if (!esEncabezado(i))
                return i;
        }
    return currentIndex();
}

QScrollArea* Lista::_pagina() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            return area;
    return nullptr;
}

void Lista::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The rows up to the one brought into view are laid out first, so that it lands where it stays.
    if (index.isValid() && index.model() == model())
        _medir(anchoFilas());
    if (index.isValid() && index.model() == model() && _envueltas && _medirHasta(index.row())) {
        if (_sigueSusFilas())
            updateGeometry();
        QListView::doItemsLayout();
    }
    if (!_ajustar) {
        QListView::scrollTo(index, hint);
        return;
    }
    QScrollArea* area = _pagina();
    if (!area || !area->widget() || !index.isValid())
        return;
    const QRect r = visualRect(index);
    const QPoint centro = viewport()->mapTo(area->widget(), r.center());
    area->ensureVisible(centro.x(), centro.y(), 0, r.height() / 2 + Space::s);
}

void Lista::keyPressEvent(QKeyEvent* event) {
    const QModelIndex actual = currentIndex();
    const bool conAccion = !rectAccion(actual).isEmpty();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (actua(actual)) {
            emit activada(actual);
            event->accept();
            return;
        }
        if (conAccion) {
            emit accionada(actual);
            event->accept();
            return;
        }
        break;
    case Qt::Key_F4:
    case Qt::Key_Down:
        if ((event->key() == Qt::Key_F4 || event->modifiers() == Qt::AltModifier) &&
            !rectElector(actual).isEmpty()) {
            emit electorPulsado(actual);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        if (conAccion && (event->key() == Qt::Key_Menu || event->modifiers() == Qt::ShiftModifier)) {
            emit accionada(actual);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
    // A key that moved the current row puts the keyboard in charge, so that its row shows the ring
    // also after a click had focused the list.
    if (currentIndex() != actual && !window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
        viewport()->update();
    }
}

void Lista::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // The keyboard acts on the current row (Space may delete it): focus that the keyboard brings,
    // by Tab or given back when a dialog closes, is on a row, and shows it, in the list or in the
    // page around it. Qt picks a first row only once in a list's life, not after a reload.
    if (!focoDelTeclado(this, event->reason()) || !model() || !selectionModel())
        return;
    if (!currentIndex().isValid())
        if (const QModelIndex primera = moveCursor(MoveHome, Qt::NoModifier); primera.isValid())
            selectionModel()->setCurrentIndex(primera, QItemSelectionModel::NoUpdate);
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

void Lista::wheelEvent(QWheelEvent* event) {
    // A list that takes its full height hands the wheel to the page that scrolls it.
    if (_ajustar) {
        QScrollArea* area = _pagina();
        if (area && area->viewport())
            QCoreApplication::sendEvent(area->viewport(), event);
        else
            event->ignore();
        return;
    }
    QListView::wheelEvent(event);
}

bool Lista::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter: {
        const QPoint antes = std::exchange(_raton, static_cast<QHoverEvent*>(event)->position().toPoint());
        const QModelIndex i = indexAt(_raton);
        const QRect accion = rectAccion(i);
        const QRect elector = rectElector(i);
        if (actua(i) || accion.contains(_raton) || elector.contains(_raton))
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
        // The action's and the chooser's own hover follow the pointer inside the row.
        for (const QRect& r : {accion, elector})
            if (r.contains(_raton) != r.contains(antes))
                viewport()->update(r);
        const QModelIndex anterior = indexAt(antes);
        for (const QRect& previa : {rectAccion(anterior), rectElector(anterior)})
            if (previa != accion && previa != elector && previa.contains(antes))
                viewport()->update(previa);
        break;
    }
    case QEvent::HoverLeave:
        viewport()->update(rectAccion(indexAt(_raton)));
        viewport()->update(rectElector(indexAt(_raton)));
        _raton = {-1, -1};
        viewport()->unsetCursor();
        break;
    case QEvent::Paint:
        // A scroll step of the list or of its page shows rows not yet laid out.
        _medirMostradas();
        if (_fondo) {
            QPainter p(viewport());
            p.fillRect(static_cast<QPaintEvent*>(event)->rect(), Theme::color(_fondo));
        }
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void Lista::setFondo(Role fondo) {
    _fondo = fondo;
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, fondo != nullptr);
    viewport()->update();
}

} // namespace tamarel
