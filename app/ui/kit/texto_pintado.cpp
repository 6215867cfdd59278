#include "ui/kit/texto_pintado.h"

#include <QCache>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "ui/kit/format.h"
#include "ui/kit/lineas_partidas.h"

namespace tamarel {

namespace {

// The box a text takes in `fuente` at width `ancho`, kept for every painted text: pages made again
// and again show the same texts, and laying one out (shaping it) is all a measure costs. Bounded:
// the texts measured lately.
struct Clave {
    QFont fuente;
    int ancho = 0;
    int banderas = 0;
    QString texto;
    bool operator==(const Clave& o) const {
        return ancho == o.ancho && banderas == o.banderas && texto == o.texto && fuente == o.fuente;
    }
    friend size_t qHash(const Clave& c, size_t semilla = 0) {
        return qHashMulti(semilla, c.fuente, c.ancho, c.banderas, c.texto);
    }
};

QSize limites(const QFont& fuente, int ancho, int banderas, const QString& texto) {
    static QCache<Clave, QSize> hechos(2048);
    Clave clave{fuente, ancho, banderas, texto};
    if (const QSize* hecho = hechos.object(clave))
        return *hecho;
    const QSize s = QFontMetrics(fuente).boundingRect(0, 0, ancho, 2000, banderas, texto).size();
    hechos.insert(std::move(clave), new QSize(s));
    return s;
}

} // namespace

TextoPintado::TextoPintado(QString texto, TextStyle estilo, Tone tono, Qt::Alignment alineado, bool envolver)
    : _texto(acotarTexto(texto)), _fuente(fuenteDe(estilo)), _tono(tono),
      _alineado(alineado | (envolver ? Qt::TextWordWrap : Qt::Alignment())) {}

void TextoPintado::setEncoger(int minimo) {
    _encogerHasta = std::max(1, minimo);
    _alineado &= ~Qt::TextWordWrap;
    _sh.reset();
    _msh.reset();
    _unaLinea.reset();
    _partir.reset();
}

QSize TextoPintado::sizeHint() const {
    return _hint().expandedTo(_minimo());
}

QSize TextoPintado::minimumSize() const {
    return _minimo();
}

// A layout asks again for each of the widths it tries while it lays out.
int TextoPintado::heightForWidth(int ancho) const {
    for (const auto& [a, alto] : _altos)
        if (a == ancho)
            return alto;
    const int alto = _medida(ancho).height();
    _altos[_siguiente] = {ancho, alto};
    _siguiente = (_siguiente + 1) % static_cast<int>(_altos.size());
    return alto;
}

void TextoPintado::pintar(QPainter& p) const {
    p.save();
    p.setClipRect(_caja, Qt::IntersectClip);
    QFont fuente = _fuente;
    if (_encogerHasta > 0) {
        const int ancho = _medida(-1).width();
        if (ancho > _caja.width() && ancho > 0)
            fuente.setPixelSize(std::max(_encogerHasta, _fuente.pixelSize() * _caja.width() / ancho));
    }
    p.setFont(fuente);
    p.setPen(colorDe(_tono));
    if (_parte())
        pintarPartido(p, _caja, fuente, _texto, _alineado);
    else
        p.drawText(_caja, static_cast<int>(_alineado), _texto);
    p.restore();
}

// As a label without margins: at a width, or at the label's own choice of width (-1). A text on
// one line measures the same at any width that holds that line, and is laid out only once.
QSize TextoPintado::_medida(int ancho) const {
    const QFontMetrics fm(_fuente);
    const int flags = static_cast<int>(_alineado & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    if (!_unaLinea)
        _unaLinea = limites(_fuente, QWIDGETSIZE_MAX, flags, _texto);
    const bool envuelve = _alineado & Qt::TextWordWrap;
    const bool probar = ancho < 0 && envuelve;
    if (probar)
        ancho = std::min(fm.averageCharWidth() * 80, QWIDGETSIZE_MAX);
    else if (ancho < 0)
        ancho = 2000;
    auto en = [&](int a) {
        if (_parte())
            return medidaPartida(_fuente, _texto, a);
        return !envuelve || a >= _unaLinea->width() ? *_unaLinea : limites(_fuente, a, flags, _texto);
    };
    QSize r = en(ancho);
    if (probar && r.height() < 4 * fm.lineSpacing() && r.width() > ancho / 2)
        r = en(ancho / 2);
    if (probar && r.height() < 2 * fm.lineSpacing() && r.width() > ancho / 4)
        r = en(ancho / 4);
    return r;
}

QSize TextoPintado::_hint() const {
    if (!_sh)
        _sh = _medida(-1);
    return *_sh;
}

// A wrapped text may narrow to its longest word, on one line's height; a shrinking one to its
// line at the smallest size.
QSize TextoPintado::_minimo() const {
    if (!_msh && _encogerHasta > 0) {
        QFont menor = _fuente;
        menor.setPixelSize(_encogerHasta);
        const int flags = static_cast<int>(_alineado & ~(Qt::AlignVCenter | Qt::AlignHCenter));
        _msh = QSize(std::min(limites(menor, QWIDGETSIZE_MAX, flags, _texto).width(), _hint().width()),
                     _hint().height());
    }
    if (!_msh) {
        QSize m(_parte() ? anchoPorPalabra(_fuente) : _medida(0).width(), _medida(QWIDGETSIZE_MAX).height());
        m.setHeight(std::min(m.height(), _hint().height()));
        _msh = m;
    }
    return *_msh;
}

// Wrapped, a word wider than the width kept for one breaks, as a kit label's does.
bool TextoPintado::_parte() const {
    if (!_partir)
        _partir = (_alineado & Qt::TextWordWrap) && partePalabras(_fuente, _texto);
    return *_partir;
}

void pintarTextos(const QLayout* layout, QPainter& p) {
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (const auto* t = dynamic_cast<const TextoPintado*>(item))
            t->pintar(p);
        else if (item->layout())
            pintarTextos(item->layout(), p);
    }
}

} // namespace tamarel
