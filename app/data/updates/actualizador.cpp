/*
 * Keeps the program up to date from a published manifest: a timer calls revisar() every 14400
 * seconds (four hours), and revisar() fetches the manifest within a size and time limit. When the
 * manifest's windows entry names a newer version, revisar() downloads that installer. The download
 * streams into a .part file while being hashed, must match the published SHA-256, then replaces
 * every other file in the updates folder and has its digest recorded beside it. cargarPendiente()
 * rebuilds the ready state from those files, and instalar() checks the digest again before
 * starting the installer and ending the process. Lost connections and time-outs end a check
 * quietly; other failures set the error state and are printed.
 */
#include "data/updates/actualizador.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <qcorofuture.h>
#include <qcoronetworkreply.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/platform.h"
#include <tamarel/build_config.h>

namespace tamarel {

namespace {

constexpr auto kPeriodo = std::chrono::seconds(14400);
// Passed unchanged to platform::startProgram together with the installer path when instalar() runs
// it.
const QStringList kSwitches = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS",
                               "/SP-"};

// A connection failure or a time-out: the check ends silently.
class FalloConexion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes to stdout with a fixed prefix and flushes at once, so the message appears even if the
// process ends right after.
void imprimir(const QString& error) {
    const QByteArray linea = ("Actualizador: " + error + "\n").toUtf8();
    std::fwrite(linea.constData(), 1, static_cast<size_t>(linea.size()), stdout);
    std::fflush(stdout);
}

// Any part that is empty or not a whole number counts as 0, so "2-beta" gives 0.
qint64 parteNumerica(QStringView parte) {
    if (parte.isEmpty())
        return 0;
    bool ok = false;
    const qint64 valor = parte.toLongLong(&ok);
    return ok ? valor : 0;
}

// The version is published as any text, but it becomes part of a file name inside the updates
// folder: nothing that leaves the folder or that a file name cannot hold.
bool versionNombrable(const QString& version) {
    if (version.isEmpty() || version.contains(QLatin1String("..")))
        return false;
    for (QChar c : version) {
        // Rejects control characters and every character that the string literal lists as not
        // allowed in a file name.
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

// For example, "1.4.0" gives "Tamarel-1.4.0.exe", and nombreHuella then gives
// "Tamarel-1.4.0.exe.sha256" beside it.
QString nombreInstalador(const QString& version) {
    return "Tamarel-" + version + ".exe";
}

QString nombreHuella(const QString& instalador) {
    return instalador + ".sha256";
}

bool esFalloDeConexion(QNetworkReply::NetworkError error) {
    // Transport and proxy errors; TLS failures are not a plain lost connection and are reported.
    const int codigo = static_cast<int>(error);
    // Codes 1 to 199 of QNetworkReply::NetworkError cover connection and proxy errors; everything
    // else, HTTP-level errors included, counts as a real failure.
    return codigo > 0 && codigo < 200 && error != QNetworkReply::SslHandshakeFailedError;
}

QNetworkRequest peticion(const QUrl& url) {
    QNetworkRequest request(url);
    // Redirects are not followed, so a 3xx reply reaches the callers as a status other than 200
    // and is reported as an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Waits until the reply reports anything (headers, data, its end) or `limite` passes; false on
// time-out. The wait is a future, never QTimer::timeout itself: awaiting that signal binds its
// private argument, which Qt passes as a null pointer.
QCoro::Task<bool> esperarNovedad(QNetworkReply* reply, std::chrono::milliseconds limite) {
    QPromise<void> promesa;
    QFuture<void> novedad = promesa.future();
    promesa.start();
    bool terminada = false;
    bool llego = false;
    // Whichever comes first, the timer or a reply signal, settles the promise; terminada makes any
    // later call do nothing.
    auto terminar = [&](bool conNovedad) {
        if (terminada)
            return;
        terminada = true;
        llego = conNovedad;
        promesa.finish();
    };
    QTimer aviso;
    aviso.setSingleShot(true);
    auto despertar = [&] { terminar(true); };
    // Each connection uses the local timer as its context, so the connections end with this
    // frame's timer.
    const QList<QMetaObject::Connection> conexiones = {
        QObject::connect(&aviso, &QTimer::timeout, &aviso, [&] { terminar(false); }),
        QObject::connect(reply, &QNetworkReply::readyRead, &aviso, despertar),
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &aviso, despertar),
        QObject::connect(reply, &QNetworkReply::finished, &aviso, despertar),
    };
    aviso.start(limite);
    co_await novedad;
    // Disconnected before returning so that later signals from the reply never reach the captured
    // locals.
    for (const auto& c : conexiones)
        QObject::disconnect(c);
    co_return llego;
}

// Aborts `reply` as soon as it announces or brings more than `maximo` bytes; the flag tells why it
// ended.
std::shared_ptr<bool> cortarSiExcede(QNetworkReply* reply, qint64 maximo) {
    auto excedido = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maximo, excedido](qint64 recibido, qint64 total) {
                         // A total of -1 (size unknown) never exceeds the limit, so only the bytes
                         // actually received decide in that case.
                         if (!*excedido && (recibido > maximo || total > maximo)) {
                             *excedido = true;
                             reply->abort();
                         }
                     });
    return excedido;
}

QString hashArchivo(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        throw std::runtime_error(("No se pudo leer " + ruta).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&archivo))
        throw std::runtime_error(("No se pudo leer " + ruta).toStdString());
    // toHex gives lower-case hex, the same form that the published and recorded digests must
    // match.
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

int compararVersiones(const QString& a, const QString& b) {
    auto partes = [](const QString& texto) {
        const QString sinBuild = texto.left(texto.indexOf(u'+') < 0 ? texto.size() : texto.indexOf(u'+'));
        QList<qint64> numeros;
        for (QStringView parte : QStringView(sinBuild).split(u'.'))
            numeros.append(parteNumerica(parte));
        while (numeros.size() < 3)
            numeros.append(0);
        return numeros;
    };
    const QList<qint64> pa = partes(a);
    const QList<qint64> pb = partes(b);
    for (int i = 0; i < 3; ++i) {
        if (pa[i] != pb[i])
            return pa[i] > pb[i] ? 1 : -1;
    }
    return 0;
}

// Gives nothing unless the entry has string fields version, url and sha256, a version that can
// name a file, a 64-character lower-case hex digest, an optional size of at least 1 and an https
// URL with a host.
std::optional<VersionPublicada> VersionPublicada::desdeJson(const nlohmann::ordered_json& value) {
    if (!value.is_object())
        return std::nullopt;
    const auto version = value.find("version");
    const auto url = value.find("url");
    const auto sha = value.find("sha256");
    if (version == value.end() || url == value.end() || sha == value.end() || !version->is_string() ||
        !url->is_string() || !sha->is_string())
        return std::nullopt;
    static const QRegularExpression kSha(QStringLiteral("^[0-9a-f]{64}$"));
    VersionPublicada entrada;
    entrada.version = QString::fromStdString(version->get<std::string>());
    // Strict parsing makes a malformed URL invalid instead of being repaired, so the isValid check
    // below rejects it.
    entrada.url = QUrl(QString::fromStdString(url->get<std::string>()), QUrl::StrictMode);
    entrada.sha256 = QString::fromStdString(sha->get<std::string>());
    if (!versionNombrable(entrada.version) || !kSha.match(entrada.sha256).hasMatch())
        return std::nullopt;
    if (const auto tamano = value.find("size"); tamano != value.end()) {
        if (!tamano->is_number_integer() || tamano->get<std::int64_t>() < 1)
            return std::nullopt;
        entrada.tamano = tamano->get<std::int64_t>();
    }
    if (!entrada.url.isValid() || entrada.url.scheme() != QLatin1String("https") ||
        entrada.url.host().isEmpty())
        return std::nullopt;
    return entrada;
}

Actualizador& Actualizador::instance() {
    // Lives as long as the process.
    static Actualizador* unico = new Actualizador(QUrl(QString::fromUtf8(build::kManifestUrl)));
    return *unico;
}

Actualizador::Actualizador(QUrl manifestUrl, QString carpeta, QString versionActual,
                           QNetworkAccessManager* http, QObject* parent)
    : QObject(parent), _http(http ? http : new QNetworkAccessManager(this)),
      _manifestUrl(std::move(manifestUrl)), _carpetaFija(std::move(carpeta)),
      _versionFija(std::move(versionActual)) {
    // Takes ownership even of a manager passed in by the caller.
    _http->setParent(this);
}

Actualizador::~Actualizador() = default;

// Empty carpeta means the default folder under the app support directory; it is created and
// restricted on every call, and a failure throws.
QString Actualizador::_carpeta() const {
    const QString carpeta =
        _carpetaFija.isEmpty() ? QDir(platform::appSupportDir()).filePath("actualizaciones") : _carpetaFija;
    // Only the user may see or change what will be run as an installer.
    if (!QDir().mkpath(carpeta) ||
        !QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error(("No se pudo crear la carpeta " + carpeta).toStdString());
    return carpeta;
}

QString Actualizador::_versionActual() const {
    return _versionFija.isEmpty() ? platform::programVersion() : _versionFija;
}

// Calling it again does nothing; the first check runs at once, and later checks follow each timer
// tick.
void Actualizador::iniciar() {
    if (_timer)
        return;
    _timer = new QTimer(this);
    _timer->setInterval(kPeriodo);
    connect(_timer, &QTimer::timeout, this, [this] { revisar(); });
    _timer->start();
    revisar();
}

// The returned task is not awaited by the timer or by iniciar(); _revisando keeps two checks from
// overlapping, and no check starts while an installer is being launched.
QCoro::Task<> Actualizador::revisar() {
    if (_revisando || _estado == EstadoActualizacion::instalando)
        co_return;
    _revisando = true;
    try {
        if (!platform::serverAddressAllowed(_manifestUrl))
            throw std::runtime_error(
                ("version.json: la dirección no es segura (" + _manifestUrl.toString() + ")").toStdString());
        QNetworkReply* reply = _http->get(peticion(_manifestUrl));
        auto demasiado = cortarSiExcede(reply, maxManifiesto);
        const bool termino = co_await qCoro(reply).waitForFinished(limiteManifiesto);
        reply->deleteLater();
        // Checked before the time-out case, because the abort for excess size also ends the reply.
        if (*demasiado)
            throw std::runtime_error("version.json: supera el tamaño permitido");
        if (!termino) {
            reply->abort();
            throw FalloConexion("version.json: tiempo agotado");
        }
        const QVariant estado = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Connection-level errors end the check silently; any other failure without an HTTP status
        // is reported as an error.
        if (reply->error() != QNetworkReply::NoError && esFalloDeConexion(reply->error()))
            throw FalloConexion(reply->errorString().toStdString());
        if (!estado.isValid())
            throw std::runtime_error(("version.json: " + reply->errorString()).toStdString());
        const int status = estado.toInt();
        if (status != 200)
            throw std::runtime_error("version.json: " + std::to_string(status));
        const QByteArray cuerpo = reply->readAll();
        const auto manifiesto =
            nlohmann::ordered_json::parse(cuerpo.constData(), cuerpo.constData() + cuerpo.size());
        if (!manifiesto.is_object())
            throw std::runtime_error("version.json: no es un objeto JSON");
        const auto windows = manifiesto.find("windows");
        // A missing or invalid windows entry counts as no update rather than as an error.
        const auto entrada =
            windows == manifiesto.end() ? std::nullopt : VersionPublicada::desdeJson(*windows);
        if (entrada && compararVersiones(entrada->version, _versionActual()) == 1) {
            // A version that is already downloaded and ready is not fetched again on every tick.
            if (!(_estado == EstadoActualizacion::lista && _nueva == entrada->version)) {
                _estado = EstadoActualizacion::descargando;
                _nueva = entrada->version;
                emit changed();
                VersionPublicada aDescargar = *entrada;
                _instalador = co_await _descargar(std::move(aDescargar));
                // The digest is stored only after _descargar returns, so a failed download never
                // pairs a new digest with the old installer.
                _huella = entrada->sha256;
                _estado = EstadoActualizacion::lista;
            }
        } else if (_estado == EstadoActualizacion::error) {
            _estado = EstadoActualizacion::alDia;
        }
    } catch (const FalloConexion&) {
        // A lost connection during a download leaves the state alDia, so the next tick tries the
        // download again.
        if (_estado == EstadoActualizacion::descargando)
            _estado = EstadoActualizacion::alDia;
    } catch (const std::exception& e) {
        _estado = EstadoActualizacion::error;
        imprimir(QString::fromUtf8(e.what()));
    }
    _revisando = false;
    emit changed();
}

// Returns the final installer path. A connection loss or time-out throws FalloConexion, and any
// other problem throws std::runtime_error.
QCoro::Task<QString> Actualizador::_descargar(VersionPublicada entrada) {
    const QDir carpeta(_carpeta());
    const QString final = carpeta.filePath(nombreInstalador(entrada.version));
    const QString parcial = final + ".part";

    QNetworkReply* reply = _http->get(peticion(entrada.url));
    // Owned here until it is finished or aborted, on every path.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> dueno(reply, [](QNetworkReply* r) {
        if (!r->isFinished())
            r->abort();
        r->deleteLater();
    });

    // Builds the exception for a failed reply, using the same split between a lost connection and
    // a real error as revisar().
    auto fallo = [&]() -> std::exception_ptr {
        if (reply->error() != QNetworkReply::NoError && esFalloDeConexion(reply->error()))
            return std::make_exception_ptr(FalloConexion(reply->errorString().toStdString()));
        return std::make_exception_ptr(std::runtime_error(reply->errorString().toStdString()));
    };

    // Waits for headers; each wait gets up to limiteCabeceras, and a reply that finishes without a
    // status falls through to fallo().
    while (!reply->isFinished() && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        if (!co_await esperarNovedad(reply, limiteCabeceras))
            throw FalloConexion("Descarga: tiempo agotado");
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            break;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        std::rethrow_exception(fallo());
    if (status.toInt() != 200)
        throw std::runtime_error("Descarga: " + std::to_string(status.toInt()));
    // The limit is the smaller of the announced size and maxInstalador; a Content-Length over it
    // fails before anything is written.
    const qint64 maximo = entrada.tamano ? std::min(*entrada.tamano, maxInstalador) : maxInstalador;
    const QVariant anunciado = reply->header(QNetworkRequest::ContentLengthHeader);
    if (anunciado.isValid() && anunciado.toLongLong() > maximo)
        throw std::runtime_error("Descarga: supera el tamaño permitido");

    QFile archivo(parcial);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("No se pudo escribir " + parcial).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 escritos = 0;
    for (;;) {
        if (reply->bytesAvailable() > 0) {
            const QByteArray bloque = reply->readAll();
            escritos += bloque.size();
            // Counting before writing keeps the partial file from ever holding more than the
            // limit.
            if (escritos > maximo) {
                archivo.close();
                QFile::remove(parcial);
                throw std::runtime_error("Descarga: supera el tamaño permitido");
            }
            hash.addData(bloque);
            if (archivo.write(bloque) != bloque.size()) {
                archivo.close();
                throw std::runtime_error(("No se pudo escribir " + parcial).toStdString());
            }
            // Drains all buffered data before checking whether the reply has finished, so no tail
            // bytes are lost.
            continue;
        }
        if (reply->isFinished())
            break;
        // The time limit applies to each wait for new data, not to the whole download.
        if (!co_await esperarNovedad(reply, limiteBloque)) {
            archivo.close();
            throw FalloConexion("Descarga: tiempo agotado");
        }
    }
    if (reply->error() != QNetworkReply::NoError) {
        archivo.close();
        std::rethrow_exception(fallo());
    }
    if (!archivo.flush()) {
        archivo.close();
        throw std::runtime_error(("No se pudo escribir " + parcial).toStdString());
    }
    archivo.close();

    // A file that does not match is deleted, so it is never renamed into the name that
    // cargarPendiente() would offer.
    if (QString::fromLatin1(hash.result().toHex()) != entrada.sha256) {
        QFile::remove(parcial);
        throw std::runtime_error("El archivo descargado no coincide con la huella publicada.");
    }
    const QString nombreParcial = QFileInfo(parcial).fileName();
    // Removes every other file, older installers, digests and any earlier copy of the final name
    // included, so the rename below does not find its target already there.
    for (const QFileInfo& info : carpeta.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (info.fileName() != nombreParcial)
            QFile::remove(info.absoluteFilePath());
    }
    if (!QFile::rename(parcial, final))
        throw std::runtime_error(("No se pudo renombrar " + parcial).toStdString());
    // The digest file lets cargarPendiente() and instalar() check the installer after a restart.
    _registrarHuella(final, entrada.sha256);
    co_return final;
}

void Actualizador::_registrarHuella(const QString& instalador, const QString& sha256) {
    QFile archivo(nombreHuella(instalador));
    // The digest was already checked as 64 hex characters, so exactly 64 bytes must be written.
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate) || archivo.write(sha256.toLatin1()) != 64)
        throw std::runtime_error(("No se pudo escribir " + archivo.fileName()).toStdString());
}

std::optional<QString> Actualizador::_huellaRegistrada(const QString& instalador) const {
    QFile archivo(nombreHuella(instalador));
    if (!archivo.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past 64 makes a longer value fail the pattern, while a single trailing
    // newline is trimmed away.
    const QString valor = QString::fromLatin1(archivo.read(65)).trimmed();
    static const QRegularExpression kSha(QStringLiteral("^[0-9a-f]{64}$"));
    if (!kSha.match(valor).hasMatch())
        return std::nullopt;
    return valor;
}

// Errors, such as an unusable folder, are only printed; the state then stays as it was.
QCoro::Task<> Actualizador::cargarPendiente() {
    try {
        const QString actual = _versionActual();
        const QDir carpeta(_carpeta());
        // Any version a manifest may publish, as the download named it.
        static const QRegularExpression kNombre(QStringLiteral("^Tamarel-(.+)\\.exe$"));
        const QFileInfoList archivos = carpeta.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        QStringList huellasVigentes;
        for (const QFileInfo& info : archivos) {
            const QString nombre = info.fileName();
            if (nombre.endsWith(".sha256"))
                continue; // kept or removed with its installer below
            const QRegularExpressionMatch m = kNombre.match(nombre);
            const QString ruta = info.absoluteFilePath();
            // An installer without a recorded digest cannot be checked before it runs.
            if (m.hasMatch() && versionNombrable(m.captured(1)) &&
                compararVersiones(m.captured(1), actual) == 1) {
                // If more than one installer qualifies, the one listed last is offered; all of
                // them stay on disk with their digests.
                if (const auto huella = _huellaRegistrada(ruta)) {
                    _instalador = ruta;
                    _nueva = m.captured(1);
                    _huella = *huella;
                    _estado = EstadoActualizacion::lista;
                    huellasVigentes.append(nombreHuella(nombre));
                    continue;
                }
            }
            // Partial downloads, old or current versions, stray files and installers without a
            // valid digest are removed.
            QFile::remove(ruta);
        }
        for (const QFileInfo& info : carpeta.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            // Digest files whose installer was not kept are removed, as are digests found in the
            // second listing that were never paired.
            if (info.fileName().endsWith(".sha256") && !huellasVigentes.contains(info.fileName()))
                QFile::remove(info.absoluteFilePath());
        }
        emit changed();
    } catch (const std::exception& e) {
        imprimir(QString::fromUtf8(e.what()));
    }
    co_return;
}

QCoro::Task<> Actualizador::instalar() {
    // Runs only when an installer is ready; the instalando state also makes revisar() skip its
    // checks until this ends.
    if (_estado != EstadoActualizacion::lista || !_instalador)
        co_return;
    _estado = EstadoActualizacion::instalando;
    emit changed();
    const QString ruta = *_instalador;
    QString error;
    bool alterado = false;
    try {
        // Checked again right before it runs: only the file whose digest was verified may start.
        if (!_huella || hashArchivo(ruta) != *_huella) {
            alterado = true;
            error = "El archivo descargado no coincide con la huella publicada.";
        } else if (!platform::startProgram(ruta, kSwitches)) {
            error = "No se pudo iniciar el instalador.";
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty()) {
        platform::exitProgram(0);
        co_return;
    }
    if (alterado) {
        // Never run, and not offered again: the next check downloads it anew.
        QFile::remove(ruta);
        QFile::remove(nombreHuella(ruta));
        _instalador.reset();
        _huella.reset();
        _estado = EstadoActualizacion::error;
    } else {
        // Any other failure, such as not being able to start the installer, keeps the verified
        // installer on offer for another try.
        _estado = EstadoActualizacion::lista;
    }
    emit changed();
    // The caller gets the reason after the state has been restored and listeners have been told.
    throw std::runtime_error(error.toStdString());
}

} // namespace tamarel
