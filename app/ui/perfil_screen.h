#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/screen.h"

class QLabel;
class QVBoxLayout;

namespace tamarel {

class FormaDeTrabajo;
class Services;
class SegmentedChoice;
class Switch;
template <class T> class AsyncView;

// "Configuración": the signed-in user's profile, password, appearance, help, about and sign-out;
// an owner also edits the own data, chooses the work mode and has the danger zone. Talks to the
// server directly and works only while it is reachable.
class PerfilScreen : public Screen {
    Q_OBJECT
public:
    explicit PerfilScreen(QWidget* parent = nullptr);

    // Owner-only sections (work mode, export and import, danger zone) go to exactly this role; an
    // empty or unknown role gets none of them.
    static bool esDueno(const std::optional<QString>& rol);
    // "Dueño", "Cobrador", empty for none, any other value unchanged.
    static QString etiquetaRol(const std::optional<QString>& rol);
    // The typed confirmation holds: the word, trimmed, exactly as asked, and a password.
    static bool confirmacionValida(const QString& palabra, const QString& escrito, const QString& clave);

    // Where the export and import section goes (for owners; empty until it is built).
    QVBoxLayout* lugarExportar() const { return _lugarExportar; }
    // A server operation of this screen is running: the others and sign-out are disabled.
    bool ocupado() const { return _ocupado; }

signals:
    // An operation ended, either way (tests wait on it).
    void operacionTerminada();

private:
    QWidget* _construirPerfil(QWidget* contexto, const nlohmann::ordered_json& perfil);
    QWidget* _construirApariencia();
    QWidget* _construirAyuda();
    QWidget* _construirSalir();
    QWidget* _construirPeligro();
    QLabel* _encabezado(const QString& texto, bool peligro = false);
    void _ponerOcupado(bool ocupado);
    void _verTutorial();
    void _abrirSoporte();

    QCoro::Task<> _editar(nlohmann::ordered_json perfil);
    QCoro::Task<> _cambiarClave();
    QCoro::Task<> _cerrarSesion();
    QCoro::Task<> _reiniciar();
    QCoro::Task<> _eliminar();
    QCoro::Task<std::optional<QString>> _confirmar(QString boton, QString palabra, QStringList consecuencias,
                                                   QString titulo);
    QCoro::Task<bool> _confirmarYEnviar(QString boton, QString palabra, QStringList consecuencias,
                                        QString titulo, QString ruta);

    Services* _services;
    bool _ocupado = false;
    AsyncView<nlohmann::ordered_json>* _perfil = nullptr;
    SegmentedChoice* _tema = nullptr;
    Switch* _miles = nullptr;
    QPointer<FormaDeTrabajo> _forma;
    QVBoxLayout* _lugarExportar = nullptr;
    // Disabled while an operation runs.
    std::vector<QPointer<QWidget>> _acciones;
};

} // namespace tamarel
