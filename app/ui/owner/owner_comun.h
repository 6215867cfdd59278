#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class QWidget;

// What every owner screen shares: reading server records by key, defensively, and the role checks.
namespace tamarel::owner {

using Json = nlohmann::ordered_json;

// A key's value when it has that type; none when the key is missing, null or of another type.
// `entero` reads amounts by the one rule (montos_servidor.h): a whole number within 64 bits, 5000.0
// included; a figure that must be there is read with montoDe, which refuses the record instead.
std::optional<QString> texto(const Json& record, const char* key);
std::optional<std::int64_t> entero(const Json& record, const char* key);
// Whether each key of `montos` holds a whole number of pesos and each of `opcionales` is missing,
// null or one: a record of a list that fails it is left out alone, never shown with another figure.
bool montosLegibles(const Json& record, std::initializer_list<const char*> montos,
                    std::initializer_list<const char*> opcionales = {});
// Whether a credit's terms read as whole numbers: its capital, and its rate and installment count
// when it has them.
bool terminosLegibles(const Json& credito);
// Only a definite true or false.
std::optional<bool> booleano(const Json& record, const char* key);
// A text, or the number as written, or empty: for values shown as they come ("number", "por").
QString comoTexto(const Json& record, const char* key);
// Without making any text, for reading thousands of records: the key's text as it is stored (null
// when it is not a text), and whether `comoTexto` would give a text that is not empty.
const std::string* cadena(const Json& record, const char* key);
bool hayTexto(const Json& record, const char* key);
bool esNulo(const Json& record, const char* key); // missing or null
// What a field that opened with the stored text `guardado`, bounded, gives back: while it still
// shows exactly the bounded form, the stored text whole, so that a cut value is never sent back.
QString devuelto(const QString& escrito, const QString& guardado);
// The key's list, or an empty one.
Json lista(const Json& record, const char* key);

// After a write the server accepted: showOk of `texto`, or, when the reply's figures it tells
// cannot be read (RegistroInvalido), that error instead of a figure the server did not send.
void confirmarConCifras(QWidget* context, const std::function<QString()>& texto);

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
