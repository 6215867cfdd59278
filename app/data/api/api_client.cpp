#include "data/api/api_client.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <qcorofuture.h>
#include <qcoronetworkreply.h>
#include <tamarel/build_config.h>

#include "data/api/reply_decoding.h"
#include "platform/secure_storage.h"

namespace tamarel {

namespace {

const QString kRefreshKey = QStringLiteral("tm_refresh_token");
const QString kUserKey = QStringLiteral("tm_user");

Q_LOGGING_CATEGORY(lcApi, "tamarel.api")

// A reply of another shape than the route's: the user reads one Spanish sentence, the log says
// what was missing.
[[noreturn]] void wrongShape(const Json& where, const std::string& what) {
    qCWarning(lcApi).noquote() << QStringLiteral("Respuesta del servidor sin %1 (un valor de tipo %2).")
                                      .arg(QString::fromStdString(what),
                                           QString::fromUtf8(where.type_name()));
    throw api::unreadableReply(200, api::kWrongShapeMessage);
}

QString requireString(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        wrongShape(object, std::string("\"") + key + "\" de texto");
    return QString::fromStdString(object[key].get<std::string>());
}

Json requireObject(Json json) {
    if (!json.is_object())
        wrongShape(json, "un objeto");
    return json;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QString checkedBaseUrl(QString base) {
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base, QUrl::StrictMode);
    const bool shapeOk = url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
                         !url.hasQuery() && !url.hasFragment();
    const bool schemeOk = url.scheme() == QStringLiteral("https") ||
                          (url.scheme() == QStringLiteral("http") && isLoopbackHost(url.host()));
    if (!shapeOk || !schemeOk)
        throw ArgumentError("La dirección del servidor no es válida: debe usar https.");
    return base;
}

// A failure of the connection itself, as opposed to an HTTP status that Qt also turns into an error
// code (400 becomes ProtocolInvalidOperationError, 407 a proxy error).
bool isTransportError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= 1 && code <= 99) || (code >= 101 && code <= 104) ||
           error == QNetworkReply::UnknownProxyError || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Past this size a reply is parsed on a worker thread: a parse of megabytes on the interface thread
// stalls the window for many frames.
constexpr qsizetype kParseAparte = 256 * 1024;

// The body decoded on the pool's thread; shared, so that a large document is never copied.
QFuture<std::shared_ptr<api::DecodedReply>> decodificarAparte(QByteArray body, QByteArray contentType) {
    auto promise = std::make_shared<QPromise<std::shared_ptr<api::DecodedReply>>>();
    promise->start();
    QFuture<std::shared_ptr<api::DecodedReply>> future = promise->future();
    QThreadPool::globalInstance()->start(
        [promise, body = std::move(body), contentType = std::move(contentType)] {
            try {
                promise->addResult(std::make_shared<api::DecodedReply>(api::decodeReply(body, contentType)));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    return future;
}

QCoro::Task<api::DecodedReply> decodificar(QByteArray body, QByteArray contentType) {
    if (body.size() <= kParseAparte)
        co_return api::decodeReply(body, contentType);
    auto aparte = decodificarAparte(std::move(body), std::move(contentType));
    co_return std::move(*co_await aparte);
}

} // namespace

Json SessionUser::toJson() const {
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["negocioId"] = negocioId.toStdString();
    json["rol"] = rol.toStdString();
    json["usuario"] = usuario.toStdString();
    return json;
}

SessionUser SessionUser::fromJson(const Json& json) {
    return SessionUser{requireString(json, "id"), requireString(json, "negocioId"),
                       requireString(json, "rol"), requireString(json, "usuario")};
}

ApiClient::ApiClient(std::shared_ptr<platform::SecureStorage> storage, QString baseUrl, Limits limits)
    : _http(std::make_unique<QNetworkAccessManager>()),
      _storage(storage ? std::move(storage) : platform::secureStorage()),
      _baseUrl(checkedBaseUrl(baseUrl.isEmpty() ? QString::fromUtf8(build::kBaseUrl) : std::move(baseUrl))),
      _limits(limits) {
    _http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // A proxy cannot reach this machine's own loopback address.
    if (isLoopbackHost(QUrl(_baseUrl).host()))
        _http->setProxy(QNetworkProxy::NoProxy);
}

ApiClient::~ApiClient() = default;

QNetworkRequest ApiClient::_request(const QString& path, bool auth) const {
    const QUrl base(_baseUrl);
    const QUrl url(_baseUrl + path);
    // The address must stay on the configured origin: the bearer token goes nowhere else.
    const bool onOrigin = path.startsWith(QLatin1Char('/')) && url.isValid() &&
                          url.scheme() == base.scheme() && url.host() == base.host() &&
                          url.port(-1) == base.port(-1) && url.userInfo().isEmpty() &&
                          url.path().startsWith(base.path());
    // A segment "." or ".." (an id, even percent-encoded, which the URL decodes) is dropped with the
    // segment before it on the way out, and the request would reach another route.
    const QStringList segmentos = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    const bool sinPuntos =
        !segmentos.contains(QStringLiteral(".")) && !segmentos.contains(QStringLiteral(".."));
    if (!onOrigin || !sinPuntos)
        throw ArgumentError("La ruta pedida al servidor no es válida.");

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The manager has no cache, so every request reaches the server; forcing it would add headers.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (auth && _accessToken)
        request.setRawHeader("authorization", "Bearer " + _accessToken->toUtf8());
    return request;
}

QCoro::Task<ApiClient::RawReply> ApiClient::_exchange(QNetworkReply* rawReply,
                                                      std::chrono::milliseconds limit, qint64 maxBytes) {
    std::unique_ptr<QNetworkReply, DeleteLater> reply(rawReply);
    // Our own limit on the whole exchange; the transfer time-out of Qt only limits inactivity.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    // A reply past the size limit is cut off as it arrives (at once when its length says so), so it
    // is never held whole.
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, maxBytes, r = reply.get()](qint64 received, qint64 total) {
                         if (!tooLarge && (received > maxBytes || total > maxBytes)) {
                             tooLarge = true;
                             r->abort();
                         }
                     });
    timer.start(limit);
    co_await qCoro(reply.get()).waitForFinished();
    timer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!timedOut && status.isValid() && (tooLarge || reply->bytesAvailable() > maxBytes))
        co_return RawReply{status.toInt(), {}, reply->rawHeader("content-type"), true};
    // Qt may end a reply whose connection closed before the announced body arrived without any
    // error; that reply was cut on the way, and what the server did with the request is unknown.
    // (Qt drops the length of a body it decompresses, so this compares like with like.)
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool cutShort = announced.isValid() && reply->bytesAvailable() < announced.toLongLong();
    if (timedOut || !status.isValid() || isTransportError(reply->error()) || cutShort)
        throw OfflineException();
    const bool chunked = reply->rawHeader("transfer-encoding").toLower().contains("chunked");
    co_return RawReply{status.toInt(), reply->readAll(), reply->rawHeader("content-type"), false, chunked};
}

QCoro::Task<Json> ApiClient::_send(Method method, QString path, std::optional<Json> body, bool auth,
                                   Reply use, std::optional<std::chrono::milliseconds> limit) {
    QNetworkRequest request = _request(path, auth);
    QByteArray payload;
    if (body) {
        request.setRawHeader("content-type", "application/json; charset=utf-8");
        payload = QByteArray::fromStdString(body->dump());
    }
    QNetworkReply* reply = nullptr;
    switch (method) {
    case Method::get:
        reply = _http->get(request);
        break;
    case Method::patch:
        reply = _http->sendCustomRequest(request, "PATCH", payload);
        break;
    case Method::post:
        reply = _http->post(request, payload);
        break;
    }
    RawReply raw = co_await _exchange(reply, limit.value_or(_limits.json), _limits.jsonReplyBytes);
    if (!isSuccess(raw.status)) {
        const api::DecodedReply rechazo =
            co_await decodificar(std::move(raw.body), std::move(raw.contentType));
        throw api::refusalOf(raw.status, rechazo);
    }
    if (use == Reply::ignored)
        co_return Json::object();
    if (raw.tooLarge)
        throw api::unreadableReply(raw.status, api::kTooLargeMessage);
    api::DecodedReply decoded = co_await decodificar(std::move(raw.body), std::move(raw.contentType));
    if (decoded.fault == api::DecodedReply::Fault::tooDeep)
        throw api::unreadableReply(raw.status, api::kTooDeepMessage);
    // Qt ends a chunked reply whose connection closed before the last chunk as if it were whole; a
    // JSON text that stops half-way is such a reply, cut on the way.
    if (decoded.fault == api::DecodedReply::Fault::invalid && raw.chunked)
        throw OfflineException();
    co_return std::move(decoded.json);
}

QCoro::Task<Json> ApiClient::_authed(Method method, QString path, std::optional<Json> body, Reply use,
                                     std::optional<std::chrono::milliseconds> limit) {
    const auto generation = _generation;
    if (!_accessToken && !co_await _refreshFor(generation))
        throw SessionExpiredException();
    bool unauthorized = false;
    try {
        co_return co_await _send(method, path, body, true, use, limit);
    } catch (const ApiException& e) {
        if (e.statusCode != 401)
            throw;
        unauthorized = true;
    }
    Q_ASSERT(unauthorized);
    if (!co_await _refreshFor(generation))
        throw SessionExpiredException();
    co_return co_await _send(method, path, body, true, use, limit);
}

QCoro::Task<bool> ApiClient::_refresh() {
    if (_refreshing) {
        QFuture<bool> shared = *_refreshing;
        co_return co_await shared;
    }
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    _refreshing = promise->future();
    // Whatever happens to this coroutine, the waiters are released and the next need starts afresh.
    struct Release {
        ApiClient* client;
        std::shared_ptr<QPromise<bool>> promise;
        ~Release() {
            if (!promise->future().isFinished()) {
                client->_refreshing.reset();
                promise->setException(std::make_exception_ptr(OfflineException()));
                promise->finish();
            }
        }
    } release{this, promise};

    std::exception_ptr failure;
    bool renewed = false;
    try {
        renewed = co_await _renew();
    } catch (...) {
        failure = std::current_exception();
    }
    _refreshing.reset();
    if (failure) {
        promise->setException(failure);
        promise->finish();
        std::rethrow_exception(failure);
    }
    promise->addResult(renewed);
    promise->finish();
    co_return renewed;
}

QCoro::Task<bool> ApiClient::_refreshFor(std::uint64_t generation) {
    // A sign-out or sign-in since the request began: it must not go out under the next session.
    const bool renewed = co_await _refresh();
    co_return renewed&& generation == _generation;
}

QCoro::Task<bool> ApiClient::_renew() {
    const auto generation = _generation;
    const std::optional<QString> stored = co_await _storage->read(kRefreshKey);
    if (!stored || stored->isEmpty())
        co_return false;

    Json reply;
    bool refused = false;
    try {
        Json body = Json::object();
        body["refreshToken"] = stored->toStdString();
        reply = co_await _send(Method::post, QStringLiteral("/auth/refresh"), std::move(body), false);
    } catch (const ApiException& e) {
        // Only a client error is a refusal; a server fault, a time-out (408) or a throttle (429) is
        // passing and must not end the session.
        if (e.statusCode < 400 || e.statusCode > 499 || e.statusCode == 408 || e.statusCode == 429)
            throw;
        // Only for the session still held: a late refusal must not mark the next one for wiping.
        if (e.error == "cuenta-eliminada" && generation == _generation)
            accountDeleted = true;
        refused = true;
    }
    if (refused)
        co_return false;

    const QString access = requireString(reply, "accessToken");
    const QString refresh = requireString(reply, "refreshToken");
    // A sign-out or sign-in while the renewal ran owns the session now; this late renewal is dropped.
    if (generation != _generation)
        co_return _accessToken.has_value();
    _accessToken = access;
    co_await _storage->write(kRefreshKey, refresh);
    co_return true;
}

QCoro::Task<ApiClient::RawReply> ApiClient::_rawGet(QString path) {
    const QNetworkRequest request = _request(path, true);
    co_return co_await _exchange(_http->get(request), _limits.bytes, _limits.bytesReplyBytes);
}

QCoro::Task<Json> ApiClient::get(QString path) {
    co_return requireObject(co_await _authed(Method::get, std::move(path), std::nullopt));
}

QCoro::Task<std::vector<Json>> ApiClient::getList(QString path) {
    Json reply = co_await _authed(Method::get, std::move(path), std::nullopt);
    if (!reply.is_array())
        wrongShape(reply, "una lista");
    std::vector<Json> items;
    items.reserve(reply.size());
    // Moved out of the reply: a list of thousands is never copied.
    for (Json& item : reply)
        items.push_back(requireObject(std::move(item)));
    co_return items;
}

QCoro::Task<Json> ApiClient::post(QString path, Json body) {
    co_return requireObject(co_await _authed(Method::post, std::move(path), std::move(body)));
}

QCoro::Task<> ApiClient::postIgnoringReply(QString path, Json body) {
    co_await _authed(Method::post, std::move(path), std::move(body), Reply::ignored);
}

QCoro::Task<Json> ApiClient::post(QString path, Json body, std::chrono::milliseconds limit) {
    co_return requireObject(
        co_await _authed(Method::post, std::move(path), std::move(body), Reply::read, limit));
}

QCoro::Task<Json> ApiClient::patch(QString path, Json body) {
    co_return requireObject(co_await _authed(Method::patch, std::move(path), std::move(body)));
}

QCoro::Task<QByteArray> ApiClient::getBytes(QString path) {
    const auto generation = _generation;
    if (!_accessToken && !co_await _refreshFor(generation))
        throw SessionExpiredException();
    RawReply raw = co_await _rawGet(path);
    if (raw.status == 401) {
        if (!co_await _refreshFor(generation))
            throw SessionExpiredException();
        raw = co_await _rawGet(path);
    }
    if (!isSuccess(raw.status))
        throw api::refusalFrom(raw.status, raw.body, raw.contentType);
    if (raw.tooLarge)
        throw api::unreadableReply(raw.status, api::kTooLargeMessage);
    // The same cut for the files the server generates, which are ZIP archives (spreadsheets): a
    // whole one ends with its central directory.
    if (raw.chunked && api::isCutArchive(raw.body))
        throw OfflineException();
    co_return raw.body;
}

QCoro::Task<SessionUser> ApiClient::login(QString usuario, QString clave) {
    const QString name = usuario.trimmed();
    Json body = Json::object();
    body["usuario"] = name.toStdString();
    body["clave"] = clave.toStdString();
    const Json reply = co_await _send(Method::post, QStringLiteral("/auth/login"), std::move(body), false);

    if (!reply.is_object() || !reply.contains("usuario"))
        wrongShape(reply, "\"usuario\"");
    const Json& fields = reply["usuario"];
    const SessionUser user{requireString(fields, "id"), requireString(fields, "negocioId"),
                           requireString(fields, "rol"), name.toLower()};
    const QString access = requireString(reply, "accessToken");
    const QString refresh = requireString(reply, "refreshToken");

    ++_generation;
    _accessToken = access;
    co_await _storage->write(kRefreshKey, refresh);
    co_await _storage->write(kUserKey, QString::fromStdString(user.toJson().dump()));
    co_return user;
}

QCoro::Task<> ApiClient::logout() {
    ++_generation;
    try {
        const std::optional<QString> stored = co_await _storage->read(kRefreshKey);
        if (stored && !stored->isEmpty()) {
            Json body = Json::object();
            body["refreshToken"] = stored->toStdString();
            co_await _send(Method::post, QStringLiteral("/auth/logout"), std::move(body), false);
        }
    } catch (...) {
        // The server may be gone or refuse, or the storage unreadable; the session ends here all the same.
    }
    // A renewal that began while the server was told belongs to the session being ended.
    ++_generation;
    _accessToken.reset();
    co_await _forget(kRefreshKey);
    co_await _forget(kUserKey);
}

QCoro::Task<> ApiClient::_forget(QString key) {
    // A storage that refuses the delete twice gets the entry emptied instead: an empty entry reads
    // as none, so the next start does not restore the session.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            co_await _storage->remove(key);
            co_return;
        } catch (...) {
        }
    }
    try {
        co_await _storage->write(key, QString());
    } catch (...) {
        // Nothing more can be done here; the entry is left to the next sign-in to overwrite.
    }
}

QCoro::Task<std::optional<SessionUser>> ApiClient::currentUser() {
    // An entry that cannot be read or decoded is no session: the user signs in again instead of the
    // program failing at every start.
    std::optional<QString> stored;
    try {
        stored = co_await _storage->read(kUserKey);
    } catch (const platform::SecureStorageError&) {
        co_return std::nullopt;
    }
    if (!stored)
        co_return std::nullopt;
    const Json json = Json::parse(stored->toStdString(), nullptr, false);
    try {
        co_return SessionUser::fromJson(json);
    } catch (const ApiException&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> ApiClient::saveUser(SessionUser user) {
    co_await _storage->write(kUserKey, QString::fromStdString(user.toJson().dump()));
}

} // namespace tamarel
