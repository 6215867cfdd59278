#pragma once

#include <QStaticText>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace tamarel {

// A small table of figures painted in one piece: a heading row, then the rows. The first column
// is left-aligned and takes the spare width; the others are right-aligned at their widest text.
// One widget however many rows: each cell as a label would be styled, measured and clipped on its
// own. It is as wide as its texts and no narrower; put it in a sideways scroll area where the page
// can be narrower than that.
class Tabla : public QWidget {
    Q_OBJECT
public:
    // Texts show as plain text, bounded as every text from the server.
    Tabla(const QStringList& columnas, const std::vector<QStringList>& filas, QWidget* parent = nullptr);

    int filas() const { return static_cast<int>(_celdas.size()) - 1; }
    int columnas() const { return static_cast<int>(_anchos.size()); }
    // A cell's text; row -1 is the heading.
    QString texto(int fila, int columna) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    struct Celda {
        QString texto;
        QStaticText listo;
        int ancho = 0;
    };
    int _y(int fila) const;

    std::vector<std::vector<Celda>> _celdas; // the heading first
    std::vector<int> _anchos;                // of each column
    int _altoEncabezado = 0;
    int _altoFila = 0;
};

} // namespace tamarel
