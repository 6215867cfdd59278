#pragma once

#include <QByteArray>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "montos_servidor.h"

// How the REST client turns a reply's bytes into JSON. Kept apart from the transport so that the
// decoding can be driven with any bytes.
namespace tamarel::api {

using Json = nlohmann::ordered_json;

// Deeper replies are refused as soon as the parse reaches that depth: copying or printing a value
// recurses once per level, so a reply nested thousands of levels deep would overflow the stack.
inline constexpr int kMaxReplyDepth = 64;

// The code of the ApiException raised for a reply the client refuses to read.
inline constexpr const char* kUnreadableReply = "respuesta-invalida";
inline constexpr const char* kTooLargeMessage = "La respuesta del servidor es demasiado grande.";
inline constexpr const char* kTooDeepMessage = "La respuesta del servidor tiene demasiados niveles anidados.";
inline constexpr const char* kWrongShapeMessage = kRespuestaSinForma;

// The outcome of decoding a body: the JSON, or why it was refused.
struct DecodedReply {
    // invalid: a text that is not JSON (read as an empty object all the same).
    enum class Fault { none, tooDeep, invalid };
    Json json = Json::object();
    Fault fault = Fault::none;
};

// The body as JSON, read with the charset its content type names (UTF-8 when it names none, Latin-1
// when UTF-8 does not fit). An empty or invalid text counts as an empty object; a text nested deeper
// than kMaxReplyDepth is refused.
DecodedReply decodeReply(const QByteArray& body, const QByteArray& contentType);

// True when `bytes` begin as a ZIP archive but lack the end-of-central-directory record that a whole
// archive ends with. Anything that is not a ZIP archive is not judged.
bool isCutArchive(const QByteArray& bytes);

// The ApiException of a refusal with `status`, from its body (anything but an object counts as an
// empty object, and so does a refused body).
ApiException refusalFrom(int status, const QByteArray& body, const QByteArray& contentType);
// The same from a body already decoded.
ApiException refusalOf(int status, const DecodedReply& decoded);

// The ApiException for a successful reply that cannot be read.
ApiException unreadableReply(int status, const char* message);

} // namespace tamarel::api
