#pragma once

class QBoxLayout;
class QWidget;

namespace tamarel {

// Puts `contenido` in a page-wide widget that centres it at most at a comfortable reading width,
// so that lists and cards do not stretch across a wide desktop window. The page is made in `lugar`
// when given. Centred while it is still empty, the content is moved before it holds anything, and a
// move restyles every widget it holds.
QWidget* centrarContenido(QWidget* contenido, QWidget* lugar = nullptr);

// The same centring as a row of `donde`, with no page widget around `contenido`: for a page that
// does not scroll as a whole, one widget less to make, style and paint.
void centrarEn(QBoxLayout* donde, QWidget* contenido);

} // namespace tamarel
