#pragma once

#include <QLayoutItem>
#include <QString>
#include <array>
#include <optional>
#include <utility>

#include "ui/kit/theme.h"

class QLayout;
class QPainter;

namespace tamarel {

// A text that a layout places as it would place a plain kit label, measured as the label
// measures itself, and painted by the widget that owns the layout (`pintarTextos`). A label is a
// widget that the style sheet styles and Qt clips on its own: a card or a table made of them costs
// most of what its page takes to open.
class TextoPintado : public QLayoutItem {
public:
    // Shown as plain text and bounded as every text from the server; `envolver` wraps it at word
    // boundaries, as a kit label's word wrap does (a word too long for a line breaks).
    TextoPintado(QString texto, TextStyle estilo, Tone tono,
                 Qt::Alignment alineado = Qt::AlignLeft | Qt::AlignVCenter, bool envolver = false);

    const QString& texto() const { return _texto; }
    // The text keeps one line: narrower than that line, it is painted smaller to fit, down to
    // `minimo` pixels, and it stands as tall as in its own style (a figure beside others).
    void setEncoger(int minimo);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    bool hasHeightForWidth() const override { return _alineado & Qt::TextWordWrap; }
    int heightForWidth(int ancho) const override;
    void setGeometry(const QRect& r) override { _caja = r; }
    QRect geometry() const override { return _caja; }

    void pintar(QPainter& p) const;

private:
    QSize _medida(int ancho) const;
    bool _parte() const;
    QSize _hint() const;
    QSize _minimo() const;

    QString _texto;
    QFont _fuente;
    Tone _tono;
    Qt::Alignment _alineado;
    int _encogerHasta = 0; // 0: the text never shrinks
    QRect _caja;
    mutable std::optional<QSize> _sh;
    mutable std::optional<QSize> _msh;
    mutable std::optional<QSize> _unaLinea;
    mutable std::optional<bool> _partir;
    mutable std::array<std::pair<int, int>, 4> _altos{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
    mutable int _siguiente = 0;
};

// Paints every painted text of `layout` and of the layouts inside it.
void pintarTextos(const QLayout* layout, QPainter& p);

} // namespace tamarel
