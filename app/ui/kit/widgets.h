#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <QVector>

#include "ui/kit/theme.h"

class QVBoxLayout;
class QHBoxLayout;
class QTimer;
class QScrollArea;

namespace tamarel {

class IconView;

enum class ButtonVariant { Filled, Tonal, Outlined, Text, Danger };
// Regular buttons are Size::button high; a screen's main action is Size::buttonLarge.
enum class ButtonSize { Regular, Large };

// A Material button. A click, Space or Enter on the focused button presses it; Enter in a text field
// presses no button (instalarEstilo).
QPushButton* makeButton(const QString& text, ButtonVariant variant = ButtonVariant::Filled,
                        QWidget* parent = nullptr);
QPushButton* makeButton(char16_t glyph, const QString& text, ButtonVariant variant,
                        QWidget* parent = nullptr);
// The height of a kit button; the style sheet never overrides it.
void setButtonSize(QPushButton* button, ButtonSize size);

// A label that shows its text as plain text, never as markup, and at most kTextoEtiquetaMaximo
// characters of it, also of a text set later.
QLabel* makeLabel(const QString& text, TextStyle style = TextStyle::BodyMedium, Tone tone = Tone::Normal,
                  QWidget* parent = nullptr);

// A tool tip that shows `text` literally, even when it looks like markup, on one line while it fits
// the screen; at most kTextoEtiquetaMaximo characters of it.
void setPlainToolTip(QWidget* widget, const QString& text);

// A thin horizontal rule.
QFrame* makeDivider(QWidget* parent = nullptr);

// Vertical and horizontal boxes with the kit's spacing and no margins.
QVBoxLayout* makeColumn(QWidget* owner, int spacing = Space::m);
QHBoxLayout* makeRow(int spacing = Space::s);

// A vertical scroll area with a transparent column of content, for pages taller than the window.
struct Scroll {
    QScrollArea* area;
    QVBoxLayout* column;
};
Scroll makeScroll(QWidget* parent = nullptr, int spacing = Space::m);

// The drop shadow of a floating widget. Qt blurs a drop shadow again at every paint that touches
// it; this one keeps the shaded picture and blurs again only when the widget looks different.
class SombraGuardada : public QGraphicsDropShadowEffect {
    Q_OBJECT
public:
    explicit SombraGuardada(QObject* parent = nullptr);

protected:
    void draw(QPainter* painter) override;

private:
    QImage _fuente; // the widget as it was last shaded
    QImage _salida; // the widget with its shadow, as the plain effect paints it
    QPoint _margen; // room around the widget's padded picture for the shadow's offset
};

// A rounded surface that groups related content.
class Card : public QFrame {
    Q_OBJECT
public:
    enum class Variant { Elevated, Filled, Outlined };
    explicit Card(Variant variant = Variant::Elevated, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return _content; }

private:
    QVBoxLayout* _content;
};

// A row of a list: optional leading icon, a title, an optional subtitle, and a trailing text.
class ListRow : public QFrame {
    Q_OBJECT
public:
    // How far the row's insides lie from its edges.
    static constexpr int kSangria = Space::l;

    ListRow(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
    void setLeading(char16_t glyph, Role role = &ColorRoles::onSurfaceVariant);
    // The leading icon in a filled circle: the icon in `role` on `fondo`.
    void setLeadingEnCirculo(char16_t glyph, Role role, Role fondo);
    IconView* leading() const { return _leading; }
    void setTrailingText(const QString& text, Tone tone = Tone::Normal);
    void setTrailing(QWidget* widget);
    void setSubtitle(const QString& subtitle);
    void setClickable(bool clickable);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* _row;
    QLabel* _title;
    QLabel* _subtitle;
    QLabel* _trailingText = nullptr;
    IconView* _leading = nullptr;
    bool _clickable = false;
};

// A drop-down choice; at most kTextoEtiquetaMaximo characters of an entry show. Qt builds a
// combo box's whole popup (its frame, list view and scrollers) at the first font change, which the
// style sheet makes when it styles the box; this one leaves that to the first time the popup
// opens, which most pages never do.
class Desplegable : public QComboBox {
    Q_OBJECT
public:
    explicit Desplegable(QWidget* parent = nullptr);
    void showPopup() override;
    // Measured once styled, with the font the style sheet gives.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    // The box as the style draws it, with the kit's chevron where the style's arrow would be.
    void paintEvent(QPaintEvent* event) override;
    // The chevron's colour: the primary one while focused, dimmed while disabled.
    QColor tintaFlecha() const;

private:
    bool _fuentePendiente = false;
};

// A filter chip: a checkable pill.
class Chip : public QPushButton {
    Q_OBJECT
public:
    explicit Chip(const QString& text, QWidget* parent = nullptr);
};

// A segmented button with exactly one choice selected.
class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedChoice(QWidget* parent = nullptr);
    void addOption(const QVariant& value, const QString& text, char16_t glyph = 0);
    void setSelected(const QVariant& value);
    QVariant selected() const;
    QPushButton* button(const QVariant& value) const;

signals:
    // The user chose another option.
    void chosen(const QVariant& value);

private:
    void restyleEdges();
    QHBoxLayout* _row;
    QVector<QPair<QVariant, QPushButton*>> _options;
    QVariant _selected;
};

// The Material on/off switch.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small count or status pill.
class Badge : public QLabel {
    Q_OBJECT
public:
    explicit Badge(const QString& text = {}, bool neutral = false, QWidget* parent = nullptr);
    void setCount(int count);
};

// A progress indicator that redraws itself at a steady pace while it is shown and animations are
// on: `paso()` runs from 0 to `pasos` - 1 and round again; it stands still where it is otherwise.
class IndicadorAnimado : public QWidget {
    Q_OBJECT
public:
    IndicadorAnimado(int pasos, int inicial, QWidget* parent);

protected:
    int paso() const { return _paso; }
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _pasos;
    int _paso;
    QTimer* _timer;
};

// The circular progress indicator.
class Spinner : public IndicadorAnimado {
    Q_OBJECT
public:
    explicit Spinner(int size = 40, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _size;
};

// The linear progress indicator of a task whose length is unknown: a thin track across its width
// with a bar that runs along it (still while animations are off).
class BarraProgreso : public IndicadorAnimado {
    Q_OBJECT
public:
    static constexpr int kAlto = 4;
    explicit BarraProgreso(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A titled header that shows or hides the content below it.
class ExpandableSection : public QWidget {
    Q_OBJECT
public:
    explicit ExpandableSection(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return _content; }
    void setExpanded(bool expanded);
    bool isExpanded() const;

signals:
    void toggled(bool expanded);

private:
    QPushButton* _header;
    IconView* _arrow;
    QWidget* _body;
    QVBoxLayout* _content;
};

} // namespace tamarel
