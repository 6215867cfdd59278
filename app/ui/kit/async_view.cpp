#include "ui/kit/async_view.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/kit/widgets.h"

namespace tamarel {

AsyncViewBase::AsyncViewBase(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("asyncView"));
    _pages = new QStackedLayout(this);

    _spinnerPage = new QWidget(this);
    auto* sp = makeColumn(_spinnerPage);
    sp->addStretch(1);
    sp->addWidget(new Spinner(40, _spinnerPage), 0, Qt::AlignHCenter);
    sp->addStretch(1);
    _pages->addWidget(_spinnerPage);

    _errorPage = new QWidget(this);
    auto* ep = makeColumn(_errorPage, Space::l);
    ep->setContentsMargins(Space::xl, Space::xl, Space::xl, Space::xl);
    ep->addStretch(1);
    _errorText = makeLabel(QString(), TextStyle::BodyLarge, Tone::Normal, _errorPage);
    _errorText->setObjectName(QStringLiteral("asyncError"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    ep->addWidget(_errorText);
    QPushButton* retry = makeButton(QStringLiteral("Reintentar"), ButtonVariant::Outlined, _errorPage);
    retry->setObjectName(QStringLiteral("asyncRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { recargar(); });
    ep->addWidget(retry, 0, Qt::AlignHCenter);
    ep->addStretch(1);
    _pages->addWidget(_errorPage);

    _contentPage = new QWidget(this);
    makeColumn(_contentPage, 0);
    _pages->addWidget(_contentPage);
    _pages->setCurrentWidget(_spinnerPage);

    _refresh = new QAction(QStringLiteral("Actualizar"), this);
    _refresh->setShortcut(QKeySequence::Refresh);
    _refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(_refresh);
    connect(_refresh, &QAction::triggered, this, [this] { recargar(); });
}

void AsyncViewBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_started) {
        _started = true;
        recargar();
    }
}

void AsyncViewBase::setKey(int key) {
    if (key == _key)
        return;
    _key = key;
    if (_started)
        recargar();
}

QCoro::Task<> AsyncViewBase::recargar() {
    _started = true;
    mostrarCargando();
    // The load itself reports its failure on screen; nothing escapes to the caller.
    co_await cargarYMostrar(nextGeneration());
}

void AsyncViewBase::mostrarCargando() {
    _estado = Estado::Cargando;
    // The previous content is not kept on screen while loading.
    if (_content)
        _content->deleteLater();
    _content = nullptr;
    _pages->setCurrentWidget(_spinnerPage);
}

void AsyncViewBase::mostrarError(const QString& texto) {
    _estado = Estado::Error;
    _errorText->setText(texto);
    _pages->setCurrentWidget(_errorPage);
    emit terminado();
}

void AsyncViewBase::mostrarContenido(QWidget* content) {
    _estado = Estado::Listo;
    if (_content)
        _content->deleteLater();
    _content = content;
    if (content)
        _contentPage->layout()->addWidget(content);
    _pages->setCurrentWidget(_contentPage);
    emit terminado();
}

} // namespace tamarel
