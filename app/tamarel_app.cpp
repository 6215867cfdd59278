#include "tamarel_app.h"

#include <QVBoxLayout>

#include "services.h"
#include "ui/kit/navigator.h"
#include "ui/kit/screen.h"
#include "ui/kit/theme.h"

namespace tamarel {

TamarelApp::TamarelApp(Services& services, Screen* home, const std::function<QWidget*(QWidget*)>& vigilar,
                       QWidget* parent)
    : QWidget(parent), _services(services), _home(home), _navigator(new Navigator) {
    setObjectName(QStringLiteral("tamarelApp"));
    setWindowTitle(QStringLiteral("Tamarel"));
    navegadorKey = _navigator;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* marco = vigilar ? vigilar(_navigator) : _navigator;
    layout->addWidget(marco);
    // The first page goes in once the frame has its place: a page styled before would be styled
    // again, whole, when the frame joins this view.
    _navigator->resetTo(home);

    aplicarTema();
    connect(&_services.tema, &Notifier::changed, this, &TamarelApp::aplicarTema);
    _services.reconstruirApp = [self = QPointer<TamarelApp>(this)] {
        if (self)
            self->reconstruir();
    };
}

TamarelApp::~TamarelApp() = default;

void TamarelApp::aplicarTema() {
    Theme::instance().setMode(_services.tema.value());
}

void TamarelApp::reconstruir() {
    // Screens reload and money fields re-read the thousands mode.
    reconstruirPantallas();
}

} // namespace tamarel
