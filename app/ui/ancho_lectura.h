#pragma once

class QWidget;

namespace tamarel {

// Puts `contenido` in a page-wide widget that centres it at most at a comfortable reading width,
// so that lists and cards do not stretch across a wide desktop window. The page is made in `lugar`
// when given. Centred while it is still empty, the content is moved before it holds anything, and a
// move restyles every widget it holds.
QWidget* centrarContenido(QWidget* contenido, QWidget* lugar = nullptr);

} // namespace tamarel
