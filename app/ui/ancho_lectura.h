#pragma once

class QWidget;

namespace tamarel {

// Puts `contenido` in a page-wide widget that centres it at most at a comfortable reading width,
// so that lists and cards do not stretch across a wide desktop window.
QWidget* centrarContenido(QWidget* contenido);

} // namespace tamarel
