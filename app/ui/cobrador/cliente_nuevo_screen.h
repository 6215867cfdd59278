#pragma once

#include <QString>
#include <map>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "data/store/read_models.h"
#include "ui/kit/screen.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tamarel {

class Services;
class TextField;

// "Cliente nuevo": the form that stores a client offline with its outbox entry, then goes on to
// lend to it ("Guardar y prestar") or back ("Solo guardar").
class ClienteNuevoScreen : public Screen {
    Q_OBJECT
public:
    explicit ClienteNuevoScreen(QWidget* parent = nullptr);

    const std::vector<RutaLocal>& rutas() const { return _rutas; }
    const std::optional<QString>& rutaElegida() const { return _rutaId; }
    bool rutasLeidas() const { return _rutasLeidas; }
    bool guardando() const { return _guardando; }

    // The line under an empty route list, for an owner who works alone, an owner with collectors,
    // or a collector.
    static QString textoSinRutas(bool esDueno, bool trabajaSolo);

signals:
    void rutasCargadas();

private:
    QCoro::Task<> _cargarRutas();
    QCoro::Task<> _guardar(bool prestar);
    void _ponerGuardando(bool guardando);
    QString _texto(const char* campo) const;

    Services* _services;
    std::map<QString, TextField*> _campos;
    QPlainTextEdit* _notas = nullptr;
    std::vector<RutaLocal> _rutas;
    std::optional<QString> _rutaId;
    bool _rutasLeidas = false;
    bool _guardando = false;
    // The client this form already stored: a later press goes on with it instead of storing it
    // again.
    std::optional<QString> _guardadoId;
    QString _guardadoNombre;

    QComboBox* _ruta = nullptr;
    QLabel* _sinRutas = nullptr;
    QPushButton* _guardarYPrestar = nullptr;
    QPushButton* _soloGuardar = nullptr;
};

} // namespace tamarel
