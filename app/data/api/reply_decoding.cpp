#include "data/api/reply_decoding.h"

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <string>
#include <string_view>

namespace tamarel::api {

namespace {

QByteArray charsetOf(const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.toLower().startsWith("charset=")) {
            QByteArray name = item.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

// UTF-8 when the bytes are UTF-8. Bytes that hold UTF-8 characters but also bytes that are not UTF-8
// are UTF-8 with damage: the damage becomes U+FFFD and the rest reads as sent, as a client's name
// does. Bytes with no UTF-8 character at all are Latin-1, which reads any bytes, so a reply in a
// legacy encoding keeps its data and message instead of turning into an empty object.
std::string utf8OrLatin1(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return body.toStdString();
    const bool tieneUtf8 = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0x80 && c != QChar::ReplacementCharacter;
    });
    return tieneUtf8 ? text.toStdString() : QString::fromLatin1(body).toStdString();
}

// The library's own builder, which also counts how deep the arrays and objects nest and stops the
// parse past `limit`: counted on the way, with no pass of its own over the text.
class BuilderWithLimit : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    BuilderWithLimit(Json& into, int limit) : json_sax_dom_parser(into, false), _limit(limit) {}

    bool start_object(std::size_t elements) {
        return _enter() && json_sax_dom_parser::start_object(elements);
    }
    bool end_object() {
        --_depth;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements) { return _enter() && json_sax_dom_parser::start_array(elements); }
    bool end_array() {
        --_depth;
        return json_sax_dom_parser::end_array();
    }
    bool tooDeep() const { return _tooDeep; }

private:
    bool _enter() {
        _tooDeep = ++_depth > _limit;
        return !_tooDeep;
    }

    int _limit;
    int _depth = 0;
    bool _tooDeep = false;
};

// JSON's own encoding is UTF-8, so a reply that names no charset is read as UTF-8. `charset` is
// in lower case.
bool readAsUtf8(const QByteArray& charset) {
    return charset.isEmpty() || charset == "utf-8" || charset == "utf8";
}

std::string textOf(const QByteArray& body, const QByteArray& charset) {
    if (readAsUtf8(charset))
        return utf8OrLatin1(body);
    QStringDecoder decoder(charset.constData());
    return decoder.isValid() ? QString(decoder.decode(body)).toStdString() : utf8OrLatin1(body);
}

} // namespace

DecodedReply decodeReply(const QByteArray& body, const QByteArray& contentType) {
    DecodedReply out;
    // The usual reply is UTF-8 already: it is read where it lies, with no copy or decoding.
    const QByteArray charset = charsetOf(contentType).toLower();
    const bool utf8 = readAsUtf8(charset) && body.isValidUtf8();
    const std::string decoded = utf8 ? std::string() : textOf(body, charset);
    const std::string_view text =
        utf8 ? std::string_view(body.constData(), static_cast<std::size_t>(body.size()))
             : std::string_view(decoded);
    if (text.empty())
        return out;
    Json json;
    BuilderWithLimit builder(json, kMaxReplyDepth);
    if (Json::sax_parse(text.begin(), text.end(), &builder))
        out.json = std::move(json);
    else
        out.fault = builder.tooDeep() ? DecodedReply::Fault::tooDeep : DecodedReply::Fault::invalid;
    return out;
}

bool isCutArchive(const QByteArray& bytes) {
    if (!bytes.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return false;
    // The record is 22 bytes plus a comment of at most 65,535 bytes, at the very end.
    constexpr qsizetype kRecord = 22;
    constexpr qsizetype kLongestComment = 65535;
    const qsizetype from = std::max<qsizetype>(0, bytes.size() - kRecord - kLongestComment);
    const qsizetype at = bytes.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    return at < from || at + kRecord > bytes.size();
}

ApiException refusalFrom(int status, const QByteArray& body, const QByteArray& contentType) {
    return refusalOf(status, decodeReply(body, contentType));
}

ApiException refusalOf(int status, const DecodedReply& decoded) {
    static const Json kEmpty = Json::object();
    const Json& object = decoded.json.is_object() ? decoded.json : kEmpty;
    std::string error = "error";
    if (const auto it = object.find("error"); it != object.end() && it->is_string())
        error = it->get<std::string>();
    std::string message = "Error del servidor (" + std::to_string(status) + ").";
    if (const auto it = object.find("message"); it != object.end() && it->is_string())
        message = it->get<std::string>();
    return ApiException(status, std::move(error), std::move(message));
}

ApiException unreadableReply(int status, const char* message) {
    return ApiException(status, kUnreadableReply, message);
}

} // namespace tamarel::api
