/*
 * Reads fields of server JSON records without throwing: each reader first checks that the record
 * is an object and the key has the right type, and otherwise gives an empty optional, a null
 * pointer, empty text or an empty array. Amounts all go through montoExacto, and montosLegibles
 * and terminosLegibles build on entero and esNulo to vet every figure of a record before it is
 * shown. The rest reads the signed-in role from Services, shows a confirmation with a fallback to
 * RegistroInvalido, makes ids and turns the date part of a text into a day number.
 */
#include "ui/owner/owner_comun.h"

#include <QUuid>

#include "domain/schedule.h"
#include "montos_servidor.h"
#include "services.h"
#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/messages.h"

namespace tamarel::owner {

std::optional<QString> texto(const Json& record, const char* key) {
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<std::int64_t> entero(const Json& record, const char* key) {
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find(key);
    if (it == record.end())
        return std::nullopt;
    // Any JSON type is passed on: whether it counts as an amount is montoExacto's rule, not this
    // function's.
    return montoExacto(*it);
}

bool montosLegibles(const Json& record, std::initializer_list<const char*> montos,
                    std::initializer_list<const char*> opcionales) {
    for (const char* clave : montos)
        if (!entero(record, clave))
            return false;
    for (const char* clave : opcionales)
        if (!esNulo(record, clave) && !entero(record, clave))
            return false;
    return true;
}

bool terminosLegibles(const Json& credito) {
    return montosLegibles(credito, {"capital"}, {"tasa_bps", "num_cuotas"});
}

std::optional<bool> booleano(const Json& record, const char* key) {
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find(key);
    if (it == record.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

QString comoTexto(const Json& record, const char* key) {
    if (!record.is_object())
        return {};
    auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean())
        return QString::fromStdString(it->dump());
    return {};
}

const std::string* cadena(const Json& record, const char* key) {
    if (!record.is_object())
        return nullptr;
    auto it = record.find(key);
    // The pointer points into the record's own string, so it is valid only while that record lives
    // and is left unchanged.
    return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool hayTexto(const Json& record, const char* key) {
    if (!record.is_object())
        return false;
    auto it = record.find(key);
    if (it == record.end())
        return false;
    if (it->is_string())
        return !it->get_ref<const std::string&>().empty();
    // This mirrors comoTexto without building text: numbers and booleans always give non-empty
    // text, and null, arrays and objects give none.
    return it->is_number() || it->is_boolean();
}

bool esNulo(const Json& record, const char* key) {
    // A value that is not an object counts as missing, the same as an absent key.
    if (!record.is_object())
        return true;
    auto it = record.find(key);
    return it == record.end() || it->is_null();
}

QString devuelto(const QString& escrito, const QString& guardado) {
    // If the stored text is longer than acotarTexto's bound, the field opens with the cut form.
    // While the user leaves it unchanged the comparison matches and the full stored text is
    // returned; any edit returns what was typed.
    return escrito == acotarTexto(guardado) ? guardado : escrito;
}

Json lista(const Json& record, const char* key) {
    if (!record.is_object())
        return Json::array();
    auto it = record.find(key);
    return it != record.end() && it->is_array() ? *it : Json::array();
}

void confirmarConCifras(QWidget* context, const std::function<QString()>& texto) {
    // texto() is called inside the try because building it is what reads the reply's figures. Only
    // RegistroInvalido is caught here.
    try {
        showOk(context, texto());
    } catch (const RegistroInvalido& e) {
        showError(context, e);
    }
}

QString rolActual() {
    Services* s = Services::instance();
    return s && s->usuario ? s->usuario->rol : QString();
}

bool esDueno() {
    return rolActual() == QLatin1String("dueno");
}

bool esAdministrador() {
    const QString rol = rolActual();
    // An empty role, whether from missing Services or no user, never counts as administrator.
    return !rol.isEmpty() && rol != QLatin1String("cobrador");
}

QString nuevoId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<std::int64_t> diaDe(const QString& fecha) {
    // Only the first ten characters are read, so a date-time text gives the day of its date part.
    if (!leerFechaIso(fecha.left(10)))
        return std::nullopt;
    return dayNumber(fecha.left(10).toStdString());
}

} // namespace tamarel::owner
