/*
 * Switches the loader view's pages. A stacked layout holds a spinner page, a content page and an
 * error page that is made on the first failure. recargar shows the spinner, drops the old content
 * and awaits one cargarYMostrar with a fresh generation; the subclass then calls mostrarContenido
 * or mostrarFallo. A process-wide session-expiry action, set through setAlVencerLaSesion, turns
 * the error button into a sign-in for expired sessions. The first show starts the first load, and
 * setKey reloads only after that.
 */
#include "ui/kit/async_view.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "errors.h"
#include "ui/kit/format.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

AsyncViewBase::AlVencerLaSesion& alVencerLaSesion() {
    static AsyncViewBase::AlVencerLaSesion accion;
    return accion;
}

// Rethrows the stored exception only to test its type; a null pointer or any other exception gives
// false.
bool esSesionVencida(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SessionExpiredException&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

void AsyncViewBase::setAlVencerLaSesion(AlVencerLaSesion accion) {
    alVencerLaSesion() = std::move(accion);
}

AsyncViewBase::AsyncViewBase(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("asyncView"));
    _pages = new QStackedLayout(this);

    _spinnerPage = new QWidget(this);
    auto* sp = makeColumn(_spinnerPage);
    sp->addStretch(1);
    sp->addWidget(new Spinner(40, _spinnerPage), 0, Qt::AlignHCenter);
    sp->addStretch(1);
    _pages->addWidget(_spinnerPage);

    _contentPage = new QWidget(this);
    makeColumn(_contentPage, 0);
    _pages->addWidget(_contentPage);
    _pages->setCurrentWidget(_spinnerPage);

    _refresh = new QAction(QStringLiteral("Actualizar"), this);
    _refresh->setShortcut(QKeySequence::Refresh);
    // With this context F5 reaches only the view holding the focus, not every view on screen.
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
    // A key set before the first show is only kept; the first show's load then runs with it.
    if (_started)
        recargar();
}

QCoro::Task<> AsyncViewBase::recargar() {
    // Marked started so that a later first show does not start a second load.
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

void AsyncViewBase::mostrarFallo(std::exception_ptr error) {
    // Computed before mostrarError, which resets the flag and the button text; both are set again
    // after it.
    const bool vencida = esSesionVencida(error) && alVencerLaSesion();
    mostrarError(errorText(error));
    _sesionVencida = vencida;
    _retry->setText(vencida ? QStringLiteral("Iniciar sesión") : QStringLiteral("Reintentar"));
}

void AsyncViewBase::_alPulsarError() {
    if (_sesionVencida && alVencerLaSesion()) {
        // A copy: the action may replace every page, this view included.
        const AlVencerLaSesion accion = alVencerLaSesion();
        // Nothing of this view is used after the call, since it may already be gone.
        accion(this);
        return;
    }
    recargar();
}

// Made the first time a load fails: most views never show it, and it was made and styled with
// every one of them.
void AsyncViewBase::_hacerPaginaError() {
    if (_errorPage)
        return;
    _errorPage = new QWidget(this);
    auto* ep = makeColumn(_errorPage, Space::l);
    ep->setContentsMargins(Space::xl, Space::xl, Space::xl, Space::xl);
    ep->addStretch(1);
    _errorText = makeLabel(QString(), TextStyle::BodyLarge, Tone::Normal, _errorPage);
    _errorText->setObjectName(QStringLiteral("asyncError"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    ep->addWidget(_errorText);
    _retry = makeButton(QStringLiteral("Reintentar"), ButtonVariant::Outlined, _errorPage);
    _retry->setObjectName(QStringLiteral("asyncRetry"));
    connect(_retry, &QPushButton::clicked, this, &AsyncViewBase::_alPulsarError);
    ep->addWidget(_retry, 0, Qt::AlignHCenter);
    ep->addStretch(1);
    _pages->addWidget(_errorPage);
}

void AsyncViewBase::mostrarError(const QString& texto) {
    _hacerPaginaError();
    _estado = Estado::Error;
    _sesionVencida = false;
    _retry->setText(QStringLiteral("Reintentar"));
    _errorText->setText(acotarTexto(texto, kTextoEtiquetaMaximo));
    _pages->setCurrentWidget(_errorPage);
    emit terminado();
}

void AsyncViewBase::mostrarContenido(QWidget* content) {
    _estado = Estado::Listo;
    if (_content)
        _content->deleteLater();
    _content = content;
    // A null content leaves the content page empty, yet the state is still Listo.
    if (content)
        _contentPage->layout()->addWidget(content);
    _pages->setCurrentWidget(_contentPage);
    emit terminado();
}

} // namespace tamarel
