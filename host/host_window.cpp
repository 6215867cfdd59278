/*
 * Runs the engine's view inside a Win32Window. Open calls PrepareContent, which builds the view
 * controller at the client size, registers the platform plugins and attaches the view, and the
 * engine's first frame then maximises the window. HandleMessage hands each event to the controller
 * first, and Close calls ReleaseContent to destroy the controller.
 */
#include "host_window.h"

#include "plugin_registration.h"

#include <iostream>

namespace tamarel::host {

namespace {

int EngineDpi(QPoint point, void* context) {
    // The context is the embedding the constructor registers, and only a non-null one is
    // registered.
    return static_cast<engine::Embedding*>(context)->monitorDpi(point);
}

} // namespace

HostWindow::HostWindow(engine::Embedding* embedding, engine::Project project)
    : _embedding(embedding), _project(std::move(project)) {
    if (_embedding)
        setDpiProvider(&EngineDpi, _embedding);
}

HostWindow::~HostWindow() {
    // The content must go while this class is still whole; the base destructor closes the window.
    Close();
}

bool HostWindow::PrepareContent() {
    if (!Win32Window::PrepareContent())
        return false;
    const QRect client = ClientArea();
    // Dropped before the new one is made, so a second Open never holds two controllers.
    _viewController.reset();
    if (_embedding)
        _viewController = _embedding->createViewController(client.width(), client.height(), _project);
    if (!_viewController || !_viewController->engine() || !_viewController->view()) {
        std::cerr << "Failed to create view controller." << std::endl;
        _viewController.reset();
        return false;
    }
    RegisterPlatformPlugins(_viewController->engine());
    AttachContent(_viewController->view()->nativeWindow());
    // The window first appears, maximised, once the engine has drawn a frame for it.
    _viewController->engine()->setNextFrameCallback([this] { ShowMaximized(); });
    _viewController->forceRedraw();
    return true;
}

std::optional<bool> HostWindow::HandleMessage(QWidget* window, QEvent* event) {
    if (_viewController) {
        // A result from the controller ends the handling; none falls through to the font reload
        // and the base class.
        if (std::optional<bool> result = _viewController->handleTopLevelWindowMessage(window, event))
            return result;
    }
    if (event->type() == QEvent::ApplicationFontChange && _viewController)
        _viewController->engine()->reloadSystemFonts();
    return Win32Window::HandleMessage(window, event);
}

void HostWindow::ReleaseContent() {
    if (_viewController) {
        std::unique_ptr<engine::ViewController> controller = std::move(_viewController);
        controller.reset();
    }
}

} // namespace tamarel::host
