#pragma once

#include "engine.h"
#include "win32_window.h"

#include <memory>

namespace tamarel::host {

// The main window: it runs the engine's view inside itself.
class HostWindow : public Win32Window {
public:
    HostWindow(engine::Embedding* embedding, engine::Project project);
    ~HostWindow() override;

protected:
    std::optional<bool> HandleMessage(QWidget* window, QEvent* event) override;
    bool PrepareContent() override;
    void ReleaseContent() override;

private:
    engine::Embedding* _embedding;
    engine::Project _project;
    std::unique_ptr<engine::ViewController> _viewController;
};

} // namespace tamarel::host
