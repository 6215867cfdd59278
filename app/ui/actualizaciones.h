#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "ui/kit/screen.h"

class QLabel;

namespace tamarel {

class Actualizador;
class LocalDb;

// Tries a waiting installer once per version when the program opens: true when the update screen
// should stand in front of the first screen. The version is recorded before the attempt.
QCoro::Task<bool> instalarAlArrancar(Actualizador& actualizador, LocalDb& db);
// With the process's updater and the registry's store.
QCoro::Task<bool> instalarAlArrancar();

// Whether instalarAlArrancar will try `version` at the next start (it was not tried yet).
QCoro::Task<bool> seIntentaraAlArrancar(LocalDb& db, QString version);

// The update dialog's text; its promise for "Más tarde" follows what the next start will do.
QString textoActualizacionLista(bool seInstalaAlAbrir);

// Starts the ready installation (the program ends); a failure, or an update that is no longer
// ready, reaches the user through showError while `contexto` exists.
QCoro::Task<> instalarActualizacion(QWidget* contexto, Actualizador* actualizador = nullptr);

// Wraps the whole stack of pages: starts the updater's checks when first shown and offers each
// newly downloaded version once per run in a dialog over the navigator.
class VigilaActualizaciones : public QWidget {
    Q_OBJECT
public:
    explicit VigilaActualizaciones(QWidget* child, Actualizador* actualizador = nullptr,
                                   QWidget* parent = nullptr);
    ~VigilaActualizaciones() override;

    std::optional<QString> anunciada() const { return _anunciada; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _alCambiar();
    QCoro::Task<> _ofrecer(QString version);

    Actualizador* _actualizador;
    std::optional<QString> _anunciada;
    bool _iniciado = false;
};

// The page the program opens on when a waiting update is tried at start: it starts the installer
// after its first frame; on failure it offers another try or to go on to `siguiente`.
class ActualizandoScreen : public Screen {
    Q_OBJECT
public:
    explicit ActualizandoScreen(Screen* siguiente, Actualizador* actualizador = nullptr,
                                QWidget* parent = nullptr);
    ~ActualizandoScreen() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _mostrar();
    void _seguir();

    Actualizador* _actualizador;
    QPointer<Screen> _siguiente;
    bool _intentado = false;
    QLabel* _titulo;
    QWidget* _espera;
    QWidget* _botones;
};

} // namespace tamarel
