#pragma once

#include <QIcon>
#include <QWidget>

#include "ui/kit/theme.h"

class QPainter;

namespace tamarel {

// Codepoints of the Material icon font.
namespace Glyph {
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t remove = 0xe15b;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t calendar = 0xe935;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t event = 0xe878;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t payments = 0xef63;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t sync = 0xe627;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t del = 0xe872;
inline constexpr char16_t money = 0xe263;
inline constexpr char16_t wallet = 0xe850;
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t phone = 0xe0cd;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t lock = 0xe897;
} // namespace Glyph

// A glyph of the icon font centred in `rect`, as large as the rect's shorter side.
void drawGlyph(QPainter* p, const QRect& rect, char16_t glyph, QColor color);

// An icon drawn from the icon font at paint time, in the current scheme's colour for `role`
// (so it follows theme changes); disabled icons are drawn at 38 % opacity.
QIcon glyphIcon(char16_t glyph, Role role = &ColorRoles::onSurfaceVariant);

// A standalone icon of the icon font.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(char16_t glyph, int pixelSize, Role role = &ColorRoles::onSurfaceVariant,
             QWidget* parent = nullptr);
    void setGlyph(char16_t glyph);
    char16_t glyph() const { return _glyph; }
    void setRole(Role role);
    // The icon in the middle of a filled circle `diametro` wide, in the colour of `fondo`; none
    // removes it.
    void setCirculo(Role fondo, int diametro = Size::button);
    Role circulo() const { return _circulo; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t _glyph;
    int _size;
    Role _role;
    Role _circulo = nullptr;
    int _diametro = 0;
};

} // namespace tamarel
