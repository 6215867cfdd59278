#include "ui/ancho_lectura.h"

#include <QHBoxLayout>
#include <QWidget>

namespace tamarel {

namespace {
constexpr int kAnchoLectura = 720;

QHBoxLayout* filaCentrada(QWidget* contenido, QWidget* pagina) {
    auto* fila = new QHBoxLayout(pagina);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    contenido->setMaximumWidth(kAnchoLectura);
    // The content takes every pixel up to its maximum; only what is left goes to the margins.
    fila->addStretch(1);
    fila->addWidget(contenido, 1000);
    fila->addStretch(1);
    return fila;
}
} // namespace

QWidget* centrarContenido(QWidget* contenido, QWidget* lugar) {
    auto* pagina = new QWidget(lugar);
    pagina->setObjectName(QStringLiteral("scrollContent"));
    filaCentrada(contenido, pagina);
    return pagina;
}

void centrarEn(QBoxLayout* donde, QWidget* contenido) {
    donde->addLayout(filaCentrada(contenido, nullptr));
}

} // namespace tamarel
