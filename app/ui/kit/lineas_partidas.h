#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>

class QFont;
class QPainter;

namespace tamarel {

// Qt's word wrap never breaks inside a word: a run of hundreds of letters with no space (a name
// from the server) makes a wrapped label, and the page around it, as wide as that run. A kit text
// that wraps keeps Qt's lines while its longest word is at most this many average letters wide;
// past that it lays out its own lines, breaking a word only where it alone is wider than a line,
// and it may narrow to this width.
inline constexpr int kLetrasPorPalabra = 20;

// The width kept for a word in `fuente`.
int anchoPorPalabra(const QFont& fuente);

// Whether `texto`, wrapped in `fuente`, has a word wider than the width kept for one.
bool partePalabras(const QFont& fuente, const QString& texto);

// The box the lines of `texto` take at `ancho`, broken between words and inside a word that alone
// does not fit.
QSize medidaPartida(const QFont& fuente, const QString& texto, int ancho);

// Paints those lines in `caja` with the painter's pen, each placed by `alineado`, the block
// placed by its vertical alignment.
void pintarPartido(QPainter& p, const QRect& caja, const QFont& fuente, const QString& texto,
                   Qt::Alignment alineado);

} // namespace tamarel
