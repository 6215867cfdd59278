#pragma once

#include "platform/plugin_registrar.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QObject;
class QWidget;

// The engine's embedding interface: what the host program calls in the application library. The
// host loads the library at run time and reaches everything through tamarelEmbedding(); the types
// here are abstract so that only pointers cross the library boundary. Each side frees what it made.
namespace tamarel::engine {

// What the engine is started with, built by the host from its data folder.
struct Project {
    QString assetsPath;
    QString icuDataPath;
    QString aotLibraryPath;
    QStringList entrypointArguments;
};

class Engine {
public:
    virtual ~Engine() = default;
    // The registrar through which the plugin called `pluginName` installs its implementation.
    virtual std::unique_ptr<platform::PluginRegistrar> registrarForPlugin(const QString& pluginName) = 0;
    // Runs `callback` once, when the next frame has been drawn.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    // Makes the application's widgets pick up the installed fonts again.
    virtual void reloadSystemFonts() = 0;
};

class View {
public:
    virtual ~View() = default;
    // The child window that shows the application; the host reparents it into its main window.
    virtual QWidget* nativeWindow() = 0;
};

class ViewController {
public:
    virtual ~ViewController() = default;
    // Either may be absent when creation failed.
    virtual Engine* engine() = 0;
    virtual View* view() = 0;
    // Schedules a frame even when nothing changed.
    virtual void forceRedraw() = 0;
    // Offered every event of the top-level window; a result when the engine consumed it.
    virtual std::optional<bool> handleTopLevelWindowMessage(QObject* window, QEvent* event) = 0;
};

class Embedding {
public:
    virtual ~Embedding() = default;
    // Creates the view with the given size and starts the application's entry inside it; none
    // when the view cannot be created.
    virtual std::unique_ptr<ViewController> createViewController(int width, int height,
                                                                 const Project& project) = 0;
    // The DPI of the monitor nearest to `point` (in the desktop's pixels), 96 at 100 %.
    virtual int monitorDpi(QPoint point) = 0;
    // Makes the application's output follow a standard output or error that was just reopened.
    virtual void resyncOutputStreams() = 0;
};

} // namespace tamarel::engine

// The one symbol the host resolves in the application library.
extern "C" __attribute__((visibility("default"))) tamarel::engine::Embedding* tamarelEmbedding();
using TamarelEmbeddingFunction = tamarel::engine::Embedding* (*)();
inline constexpr const char kTamarelEmbeddingSymbol[] = "tamarelEmbedding";
