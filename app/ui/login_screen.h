#pragma once

#include <QString>
#include <optional>
#include <qcorotask.h>

#include "ui/kit/screen.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace tamarel {

class Services;
class Spinner;
class TextField;

// The page on which a user of either role signs in. Always the only page of the stack.
class LoginScreen : public Screen {
    Q_OBJECT
public:
    // `mensaje`: a notice left by a sign-out (account or business deleted), shown above the button.
    explicit LoginScreen(std::optional<QString> mensaje = std::nullopt, QWidget* parent = nullptr);

    bool cargando() const { return _cargando; }

    // The message a device shows when another user's payments are still unsent.
    static QString textoPendientes();

private:
    QWidget* _construirFormulario(const std::optional<QString>& mensaje);
    void _alternarClave();
    void _ponerCargando(bool cargando);
    void _ponerError(const std::optional<QString>& texto);
    QCoro::Task<> _entrar();
    // Steps 3 to 8 of a sign-in; true when the collector workspace is to open.
    QCoro::Task<bool> _iniciarSesion(QString usuario, QString clave);
    void _abrirEspacio(bool cobrador);

    Services* _services;
    TextField* _usuario = nullptr;
    TextField* _clave = nullptr;
    QToolButton* _ojo = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _boton = nullptr;
    Spinner* _spinner = nullptr;
    bool _cargando = false;
    bool _claveVisible = false;
};

} // namespace tamarel
