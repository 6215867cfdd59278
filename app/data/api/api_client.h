#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "errors.h"

class QNetworkReply;

namespace tamarel {

namespace platform {
class SecureStorage;
}

using Json = nlohmann::ordered_json;

// The signed-in user as the session keeps it.
struct SessionUser {
    QString id;
    QString negocioId;
    QString rol;     // "dueno" or "cobrador"
    QString usuario; // the sign-in name, trimmed and in lower case

    bool esCobrador() const { return rol == QStringLiteral("cobrador"); }

    // Exactly the keys "id", "negocioId", "rol", "usuario", in that order.
    Json toJson() const;
    // Raises ApiException (code "respuesta-invalida") when a key is missing or not a string.
    static SessionUser fromJson(const Json& json);

    bool operator==(const SessionUser&) const = default;
};

// Whole-exchange limits of the client: JSON requests and raw downloads, in time and in reply size.
struct ApiLimits {
    std::chrono::milliseconds json{20000};
    std::chrono::milliseconds bytes{60000};
    // Far above a collector's first pull; a larger reply is refused while it arrives.
    qint64 jsonReplyBytes = 64LL << 20;
    qint64 bytesReplyBytes = 128LL << 20;
};

// The program's only client of the REST server. Every failure reaches the caller as ApiException,
// OfflineException or SessionExpiredException; a reply of the wrong shape raises ApiException with the code
// "respuesta-invalida". A successful reply too large or too deeply nested to read raises ApiException with
// its status and the code "respuesta-invalida". Lives on the UI thread; any number of requests may be in
// flight.
class ApiClient {
public:
    using Limits = ApiLimits;

    // `baseUrl` is the server's origin (an optional path prefix is allowed, a trailing slash is
    // dropped). It must be https, or http on a loopback host; anything else raises ArgumentError.
    // A null `storage` means the platform's secure storage.
    explicit ApiClient(std::shared_ptr<platform::SecureStorage> storage = nullptr,
                       QString baseUrl = QString(), Limits limits = {});
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // A path is a route beginning with "/" followed by its query, already encoded by the caller.
    QCoro::Task<Json> get(QString path);
    QCoro::Task<std::vector<Json>> getList(QString path);
    // An empty object when the server sent no body.
    QCoro::Task<Json> post(QString path, Json body);
    // An authenticated POST whose successful reply is not read (the sync's push): any status from
    // 200 to 299 is an acceptance, whatever its body.
    QCoro::Task<> postIgnoringReply(QString path, Json body);
    // The same with a whole-exchange limit of its own, for large bodies.
    QCoro::Task<Json> post(QString path, Json body, std::chrono::milliseconds limit);
    QCoro::Task<Json> patch(QString path, Json body);
    // Raw body bytes (spreadsheets), limited to 60 seconds.
    QCoro::Task<QByteArray> getBytes(QString path);

    QCoro::Task<SessionUser> login(QString usuario, QString clave);
    // Ends the session on the server when it can; always forgets it here and never fails.
    QCoro::Task<> logout();
    // The stored user, or none; never asks the server. A stored user that cannot be read is none.
    QCoro::Task<std::optional<SessionUser>> currentUser();
    QCoro::Task<> saveUser(SessionUser user);

    QString baseUrl() const { return _baseUrl; }
    bool hasAccessToken() const { return _accessToken.has_value(); }

    // Set when a renewal was refused with "cuenta-eliminada"; read and reset by sign-out.
    bool accountDeleted = false;

private:
    enum class Method { get, post, patch };
    // Whether a successful reply's body is wanted.
    enum class Reply { read, ignored };
    struct RawReply {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        bool tooLarge = false; // the body was cut off past the size limit and is empty
        bool chunked = false;  // sent in chunks: no length to check the body against
    };

    QCoro::Task<Json> _send(Method method, QString path, std::optional<Json> body, bool auth = true,
                            Reply use = Reply::read, std::optional<std::chrono::milliseconds> limit = {});
    QCoro::Task<Json> _authed(Method method, QString path, std::optional<Json> body, Reply use = Reply::read,
                              std::optional<std::chrono::milliseconds> limit = {});
    QCoro::Task<bool> _refresh();
    // A renewal for a request begun in session `generation`: false once that session has ended.
    QCoro::Task<bool> _refreshFor(std::uint64_t generation);
    QCoro::Task<bool> _renew();
    QCoro::Task<RawReply> _rawGet(QString path);
    // Deletes one session entry whatever the storage does.
    QCoro::Task<> _forget(QString key);
    QCoro::Task<RawReply> _exchange(QNetworkReply* reply, std::chrono::milliseconds limit, qint64 maxBytes);
    QNetworkRequest _request(const QString& path, bool auth) const;

    std::unique_ptr<QNetworkAccessManager> _http;
    std::shared_ptr<platform::SecureStorage> _storage;
    QString _baseUrl;
    std::optional<QString> _accessToken;
    std::optional<QFuture<bool>> _refreshing;
    // Raised by every sign-in and sign-out, so that a renewal that outlived its session is dropped.
    std::uint64_t _generation = 0;
    Limits _limits;
};

} // namespace tamarel
