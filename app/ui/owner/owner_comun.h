#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

class QWidget;

// What every owner screen shares: reading server records by key, defensively, and the role checks.
namespace tamarel::owner {

using Json = nlohmann::ordered_json;

// A key's value when it has that type; none when the key is missing, null or of another type.
std::optional<QString> texto(const Json& record, const char* key);
std::optional<std::int64_t> entero(const Json& record, const char* key);
// Only a definite true or false.
std::optional<bool> booleano(const Json& record, const char* key);
// A text, or the number as written, or empty: for values shown as they come ("number", "por").
QString comoTexto(const Json& record, const char* key);
bool esNulo(const Json& record, const char* key); // missing or null
// The key's list, or an empty one.
Json lista(const Json& record, const char* key);

// The signed-in user's role; empty without a user.
QString rolActual();
// Fail closed: no user or an empty role is neither.
bool esDueno();
bool esAdministrador(); // any role but "cobrador"

// A new UUID version 4, for records whose id the program makes.
QString nuevoId();

// The first ten characters of a date text as a day number; none when they are not a date.
std::optional<std::int64_t> diaDe(const QString& fecha);

} // namespace tamarel::owner

class QPushButton;

namespace tamarel::owner {

// An extended floating button that stays at the bottom right of `parent`, above its content.
QPushButton* botonFlotante(QWidget* parent, char16_t glyph, const QString& text);
// Changes its text and places it again.
void ponerTextoFlotante(QPushButton* boton, const QString& text);
// Room to leave under a list so that the floating button does not cover its last row.
inline constexpr int kEspacioFlotante = 88;

} // namespace tamarel::owner

#include <QDateTime>
#include <qcorotask.h>

class QWidget;

namespace tamarel {
class Dialog;
}

namespace tamarel::owner {

// The moment in UTC; tests fix it.
QDateTime ahoraUtc();
void fijarAhora(std::function<QDateTime()> reloj);

// Wires a dialog's confirm button to a request sent while the dialog stays open: the button is
// enabled only while `valido` holds (re-checked by `revisar`), is disabled while the request is in
// flight, and the dialog closes with true only once the server has accepted. A refusal is shown
// over the dialog and leaves what was typed in place.
class EnvioDialogo {
public:
    EnvioDialogo(Dialog* dialogo, QPushButton* boton, std::function<bool()> valido,
                 std::function<QCoro::Task<>()> enviar, std::function<void(bool)> ocupado = {});
    void revisar();

private:
    QCoro::Task<> _enviar();
    Dialog* _dialogo;
    QPushButton* _boton;
    std::function<bool()> _valido;
    std::function<QCoro::Task<>()> _enviarFn;
    std::function<void(bool)> _ocupado;
    bool _enVuelo = false;
};

// Shows `dialogo` over `pantalla` and waits for it: true when it closed with true (a dialog wired
// with `EnvioDialogo` does once its request went through) and `pantalla` is still there.
QCoro::Task<bool> dialogoEnviado(QWidget* pantalla, Dialog* dialogo);

} // namespace tamarel::owner
