#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace tamarel::owner {

// An extended floating button that stays at the bottom right of `parent`, above its content.
QPushButton* botonFlotante(QWidget* parent, char16_t glyph, const QString& text);
// Changes its text and places it again.
void ponerTextoFlotante(QPushButton* boton, const QString& text);
// Room to leave under a list so that the floating button does not cover its last row.
inline constexpr int kEspacioFlotante = 88;

} // namespace tamarel::owner
