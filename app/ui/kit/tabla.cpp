/*
 * Paints a table of plain texts from cells laid out once. The constructor bounds each text,
 * prepares it as a static text in the heading or row font, keeps its width and the widest width of
 * each column; row 0 of `_celdas` is the heading. `_y` gives each row's top, `sizeHint` adds the
 * column widths and gaps, and `paintEvent` draws only the rows that touch the area being
 * repainted. The rows also become the widget's accessible description, since painted text is not
 * read aloud.
 */
#include "ui/kit/tabla.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "ui/kit/format.h"
#include "ui/kit/theme.h"

namespace tamarel {

namespace {

// As labels would show them: label large and muted for the heading, body medium for the rows.
const QFont& fuenteEncabezado() {
    static const QFont f = fuenteDe(TextStyle::LabelLarge);
    return f;
}
const QFont& fuenteFila() {
    static const QFont f = fuenteDe(TextStyle::BodyMedium);
    return f;
}

constexpr int kEntreColumnas = Space::l;
constexpr int kEntreFilas = Space::s;

} // namespace

Tabla::Tabla(const QStringList& columnas, const std::vector<QStringList>& filas, QWidget* parent)
    : QWidget(parent) {
    // A theme change repaints with the new colours; the fonts and measured widths stay as they
    // were built.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _altoEncabezado = QFontMetrics(fuenteEncabezado()).height();
    _altoFila = QFontMetrics(fuenteFila()).height();
    // The heading fixes the number of columns: a row with fewer texts gets empty cells, and texts
    // beyond the last column are dropped.
    _anchos.assign(static_cast<std::size_t>(columnas.size()), 0);
    // Each text is laid out once, for its width and for every paint.
    auto fila = [this](const QStringList& textos, const QFont& fuente) {
        std::vector<Celda> celdas;
        for (int c = 0; c < static_cast<int>(_anchos.size()); ++c) {
            Celda celda;
            celda.texto = c < textos.size() ? acotarTexto(textos[c]) : QString();
            celda.listo.setText(celda.texto);
            celda.listo.setTextFormat(Qt::PlainText);
            celda.listo.prepare(QTransform(), fuente);
            // Rounded up, so a fractional width never clips the last pixel of a text.
            celda.ancho = static_cast<int>(std::ceil(celda.listo.size().width()));
            _anchos[static_cast<std::size_t>(c)] =
                std::max(_anchos[static_cast<std::size_t>(c)], celda.ancho);
            celdas.push_back(std::move(celda));
        }
        _celdas.push_back(std::move(celdas));
    };
    fila(columnas, fuenteEncabezado());
    for (const QStringList& f : filas)
        fila(f, fuenteFila());
    // Painted text is not read aloud by itself: the rows are, each cell after its column's name.
    QStringList lineas;
    // Starts at 1 to skip the heading. A heading "A", "B" with a row "1", "2" reads "A: 1, B: 2",
    // one line per row.
    for (std::size_t f = 1; f < _celdas.size(); ++f) {
        QStringList partes;
        for (std::size_t c = 0; c < _anchos.size(); ++c)
            partes << _celdas[0][c].texto + QStringLiteral(": ") + _celdas[f][c].texto;
        lineas << partes.join(QStringLiteral(", "));
    }
    setAccessibleDescription(lineas.join(QLatin1Char('\n')));
}

QString Tabla::texto(int fila, int columna) const {
    // Row r is stored at r + 1, so the heading, row -1, sits at 0.
    const auto f = static_cast<std::size_t>(fila + 1);
    if (fila < -1 || f >= _celdas.size() || columna < 0 ||
        static_cast<std::size_t>(columna) >= _anchos.size())
        return {};
    return _celdas[f][static_cast<std::size_t>(columna)].texto;
}

int Tabla::_y(int fila) const {
    // The heading starts at 0; row 2 starts at heading height + gap + row height + gap.
    return fila == 0 ? 0 : _altoEncabezado + kEntreFilas + (fila - 1) * (_altoFila + kEntreFilas);
}

QSize Tabla::sizeHint() const {
    int ancho = 0;
    for (int a : _anchos)
        ancho += a;
    ancho += kEntreColumnas * std::max(0, static_cast<int>(_anchos.size()) - 1);
    const int filasTotal = static_cast<int>(_celdas.size());
    // The bottom of the last row; with no rows, the heading alone. The heading row is always
    // there, so the count is at least 1.
    return {ancho, _y(filasTotal - 1) + (filasTotal > 1 ? _altoFila : _altoEncabezado)};
}

void Tabla::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // The first column takes what the others leave.
    int resto = width();
    for (std::size_t c = 1; c < _anchos.size(); ++c)
        resto -= _anchos[c] + kEntreColumnas;
    // The first column is never narrower than its widest text, so a widget narrower than its hint
    // paints past its right edge.
    const int primera = std::max(_anchos.empty() ? 0 : _anchos[0], resto);
    const QRect zona = e->rect();
    for (std::size_t f = 0; f < _celdas.size(); ++f) {
        const int y = _y(static_cast<int>(f));
        const int alto = f == 0 ? _altoEncabezado : _altoFila;
        // Rows wholly outside the repainted area are skipped.
        if (y > zona.bottom() || y + alto < zona.top())
            continue;
        p.setFont(f == 0 ? fuenteEncabezado() : fuenteFila());
        p.setPen(colorDe(f == 0 ? Tone::Muted : Tone::Normal));
        int x = 0;
        for (std::size_t c = 0; c < _anchos.size(); ++c) {
            const int ancho = c == 0 ? primera : _anchos[c];
            const Celda& celda = _celdas[f][c];
            // Columns after the first align their texts to the right edge of the column.
            const int izquierda = c == 0 ? x : x + ancho - celda.ancho;
            p.drawStaticText(izquierda, y, celda.listo);
            x += ancho + kEntreColumnas;
        }
    }
}

} // namespace tamarel
