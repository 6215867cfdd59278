#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

class QWidget;

namespace tamarel {

// The PATCH body for what was typed: "nombre" trimmed when it differs from the person's name;
// "usuario" trimmed (in the case typed) when its lower-case form differs from the login name. A
// field that still shows its stored text as the dialog bounded it is unchanged.
nlohmann::ordered_json cambiosPersona(const nlohmann::ordered_json& persona, const QString& nombre,
                                      const QString& usuario);

// Edits a person's name and login name ("Mis datos" when `propio`, else "Editar a " + the name) and
// sends PATCH /usuarios/<id>. Gives the server's reply, or none when nothing was sent, the dialog
// was cancelled, or the request failed (then the error is shown while `contexto` exists).
QCoro::Task<std::optional<nlohmann::ordered_json>>
editarPersonaDialog(QWidget* contexto, nlohmann::ordered_json persona, bool propio = false);

} // namespace tamarel
