#include "engine.h"

#include "app_main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>

namespace tamarel::engine {

namespace {

// Exceptions never leave the entry: they end on the error output like any uncaught failure would.
// `done` runs once the entry has ended, whichever way.
QCoro::Task<> runEntry(QPointer<QWidget> view, QStringList arguments, std::function<void()> done) {
    try {
        co_await tamarel::appMain(view.data(), std::move(arguments));
    } catch (const std::exception& e) {
        std::cerr << "Error inesperado al iniciar: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Error inesperado al iniciar." << std::endl;
    }
    done();
}

class AppEngine : public Engine {
public:
    std::unique_ptr<platform::PluginRegistrar> registrarForPlugin(const QString& pluginName) override {
        return platform::makeRegistrar(pluginName);
    }

    void setNextFrameCallback(std::function<void()> callback) override { _nextFrame = std::move(callback); }

    void reloadSystemFonts() override {
        // Top-level windows are left out: the host's window is the one that asked.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->isWindow())
                continue;
            QEvent change(QEvent::ApplicationFontChange);
            QCoreApplication::sendEvent(widget, &change);
        }
    }

    // A frame was drawn: the next-frame callback runs once.
    void frameDrawn() {
        if (auto callback = std::exchange(_nextFrame, nullptr))
            callback();
    }

private:
    std::function<void()> _nextFrame;
};

class AppView : public View {
public:
    explicit AppView(QWidget* widget) : _widget(widget) {}
    QWidget* nativeWindow() override { return _widget.data(); }

private:
    QPointer<QWidget> _widget;
};

class AppViewController : public ViewController {
public:
    AppViewController(int width, int height, const Project& project) {
        _widget = new QWidget();
        _widget->setObjectName(QStringLiteral("tamarelView"));
        _widget->resize(width, height);
        _view = std::make_unique<AppView>(_widget);
        // The controller owns the view: while the view lives, so does the controller.
        runEntry(_widget, project.entrypointArguments, [this, view = QPointer<QWidget>(_widget)] {
            if (!view)
                return;
            _entryDone = true;
            if (_redrawQueued)
                scheduleFrame();
        });
    }

    ~AppViewController() override {
        // Deleting the view shuts the application's screens down; the window that hosted it goes next.
        delete _widget.data();
    }

    Engine* engine() override { return &_engine; }
    View* view() override { return _view.get(); }

    void forceRedraw() override {
        if (_redrawQueued)
            return;
        _redrawQueued = true;
        // The first frame waits for the entry's first screen (or its failure text): the window it
        // shows is never an empty one.
        if (_entryDone)
            scheduleFrame();
    }

    std::optional<bool> handleTopLevelWindowMessage(QObject*, QEvent*) override { return std::nullopt; }

private:
    // The frame is laid out on the next turn of the loop.
    void scheduleFrame() {
        QTimer::singleShot(0, _widget.data(), [this] {
            _redrawQueued = false;
            if (_widget) {
                _widget->ensurePolished();
                if (QLayout* layout = _widget->layout())
                    layout->activate();
                _widget->update();
            }
            _engine.frameDrawn();
        });
    }

    QPointer<QWidget> _widget;
    AppEngine _engine;
    std::unique_ptr<AppView> _view;
    bool _redrawQueued = false;
    bool _entryDone = false;
};

class AppEmbedding : public Embedding {
public:
    std::unique_ptr<ViewController> createViewController(int width, int height,
                                                         const Project& project) override {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || width < 0 || height < 0)
            return nullptr;
        return std::make_unique<AppViewController>(width, height, project);
    }

    int monitorDpi(QPoint point) override {
        QScreen* screen = QGuiApplication::screenAt(point);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return 96;
        return static_cast<int>(std::lround(96.0 * screen->devicePixelRatio()));
    }

    void resyncOutputStreams() override {
        std::ios::sync_with_stdio(true);
        std::cout.clear();
        std::cerr.clear();
        std::fflush(stdout);
        std::fflush(stderr);
    }
};

} // namespace

} // namespace tamarel::engine

extern "C" tamarel::engine::Embedding* tamarelEmbedding() {
    static tamarel::engine::AppEmbedding embedding;
    return &embedding;
}
