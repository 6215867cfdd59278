#include "ui/kit/app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace tamarel {

AppBar::AppBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    setProperty("kitRole", QStringLiteral("appBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Space::xs, 0, Space::xs, 0);
    row->setSpacing(Space::xs);

    _back = new QToolButton(this);
    _back->setObjectName(QStringLiteral("back"));
    _back->setIcon(glyphIcon(Glyph::arrowBack, &ColorRoles::onSurface));
    _back->setIconSize({24, 24});
    _back->setToolTip(QStringLiteral("Volver"));
    _back->setAccessibleName(QStringLiteral("Volver"));
    _back->setVisible(false);
    connect(_back, &QToolButton::clicked, this, &AppBar::backClicked);
    row->addWidget(_back);

    // A kit label: every page opens with a title, and the same titles are measured again and again.
    _title = makeLabel(QString(), TextStyle::TitleLarge, Tone::Normal, this);
    _title->setObjectName(QStringLiteral("appBarTitle"));
    // A title is cut at the bar's end: a long one must not widen the window (its backing store
    // grows with it, by gigabytes for a name of megabytes).
    _title->setSizePolicy(QSizePolicy::Ignored, _title->sizePolicy().verticalPolicy());
    row->addSpacing(Space::s);
    row->addWidget(_title, 1);

    _actions = new QHBoxLayout;
    _actions->setSpacing(Space::xs);
    row->addLayout(_actions);
}

void AppBar::setTitle(const QString& title) {
    _title->setText(acotarTexto(title, kTextoEtiquetaMaximo));
}
QString AppBar::title() const {
    return _title->text();
}
void AppBar::setBackVisible(bool visible) {
    _back->setVisible(visible);
}

QToolButton* AppBar::addAction(char16_t glyph, const QString& toolTip, std::function<void()> onClick) {
    auto* b = new QToolButton(this);
    b->setIcon(glyphIcon(glyph, &ColorRoles::onSurfaceVariant));
    b->setIconSize({24, 24});
    setPlainToolTip(b, toolTip);
    b->setAccessibleName(toolTip);
    connect(b, &QToolButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    _actions->addWidget(b);
    return b;
}

void AppBar::addWidget(QWidget* widget) {
    _actions->addWidget(widget);
}

} // namespace tamarel
