#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "ui/kit/messages.h"

class QAction;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace tamarel {

// The loader's states and pages; the typed AsyncView below runs the loads.
class AsyncViewBase : public QWidget {
    Q_OBJECT
public:
    enum class Estado { Cargando, Error, Listo };

    explicit AsyncViewBase(QWidget* parent = nullptr);

    // A new key starts a completely new load; the same key changes nothing.
    void setKey(int key);
    int key() const { return _key; }
    // Loads again in place; completes when that load has ended, either way.
    QCoro::Task<> recargar();
    // The refresh action (F5) that stands in for pull-to-refresh; screens may also put it on
    // their app bar.
    QAction* refreshAction() const { return _refresh; }

    Estado estado() const { return _estado; }
    QWidget* contenido() const { return _content; }

    // What the error page's button does when a load found the session expired: loading again
    // cannot help, so it runs this (the program's entry sets it to sign out and show the
    // sign-in), given the view. Unset, the page offers "Reintentar".
    using AlVencerLaSesion = std::function<void(QWidget* desde)>;
    static void setAlVencerLaSesion(AlVencerLaSesion accion);

signals:
    // A load ended and its outcome is on screen.
    void terminado();

protected:
    void showEvent(QShowEvent* event) override;
    // One load: fetch, then show the content or the error; a load that is no longer the newest
    // shows nothing.
    virtual QCoro::Task<> cargarYMostrar(int generation) = 0;

    int nextGeneration() { return ++_generation; }
    bool isCurrent(int generation) const { return generation == _generation; }
    void mostrarCargando();
    void mostrarError(const QString& texto);
    // The error page for a failed load: its text, and a button that fits the failure.
    void mostrarFallo(std::exception_ptr error);
    void mostrarContenido(QWidget* content);
    // Where the content goes: its parent once shown.
    QWidget* lugarDelContenido() const { return _contentPage; }

private:
    void _alPulsarError();
    void _hacerPaginaError();

    QStackedLayout* _pages;
    QWidget* _spinnerPage;
    QWidget* _errorPage = nullptr;
    QLabel* _errorText = nullptr;
    QPushButton* _retry = nullptr;
    bool _sesionVencida = false;
    QWidget* _contentPage;
    QPointer<QWidget> _content;
    QAction* _refresh;
    Estado _estado = Estado::Cargando;
    int _generation = 0;
    int _key = 0;
    bool _started = false;
};

// Loads a T with `cargar` when first shown and shows what `builder` makes of it. `builder` gets
// the widget the content goes in (also the context for messages), the value and the reload
// function. Content made as that widget's child is never moved, and a move would restyle every
// widget in it. The value is handed over: a builder that keeps it takes it by value and moves it.
template <class T> class AsyncView : public AsyncViewBase {
public:
    using Cargar = std::function<QCoro::Task<T>()>;
    using Recargar = std::function<QCoro::Task<>()>;
    using Builder = std::function<QWidget*(QWidget* context, T value, Recargar recargar)>;

    AsyncView(Cargar cargar, Builder builder, QWidget* parent = nullptr)
        : AsyncViewBase(parent), _cargar(std::move(cargar)), _builder(std::move(builder)) {}

protected:
    QCoro::Task<> cargarYMostrar(int generation) override {
        QPointer<AsyncViewBase> self(this);
        try {
            T value = co_await _cargar();
            if (!self || !isCurrent(generation))
                co_return;
            QPointer<AsyncViewBase> view(this);
            Recargar reload = [view]() -> QCoro::Task<> {
                if (view)
                    co_await view->recargar();
            };
            mostrarContenido(_builder(lugarDelContenido(), std::move(value), std::move(reload)));
        } catch (...) {
            if (!self || !isCurrent(generation))
                co_return;
            mostrarFallo(std::current_exception());
        }
    }

private:
    Cargar _cargar;
    Builder _builder;
};

} // namespace tamarel
