#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <qcorotask.h>

#include "ui/kit/screen.h"

namespace tamarel {

// The support contacts and their links, from the build's settings.
namespace soporte {
// "Hola, necesito ayuda con Tamarel", then " (usuario <name>)" with a signed-in user, then ".".
QString mensaje(const std::optional<QString>& usuario);
// Percent-encoded as a URI component: everything but letters, digits and -_.!~*'() (spaces as %20).
QString codificar(const QString& texto);
QString enlaceChat(const std::optional<QString>& usuario);
QString enlaceCorreo(const std::optional<QString>& usuario);
QString correo();
QString chatVisible();
} // namespace soporte

// How to reach technical support: chat and mail links with a message that names the user; with
// `conBarra` a page of its own, otherwise only the content (a page of the owner console).
class SoporteScreen : public Screen {
    Q_OBJECT
public:
    explicit SoporteScreen(bool conBarra = true, QWidget* parent = nullptr);

private:
    // Opens `enlace`; when nothing opens it, copies `contacto` and says so.
    QCoro::Task<> _abrir(QString enlace, QString contacto);

    std::optional<QString> _usuario;
};

} // namespace tamarel
