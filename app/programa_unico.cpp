#include "programa_unico.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <qcorolocalsocket.h>
#include <qcorotimer.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tamarel {

namespace {

constexpr int kEsperaMs = 2000;
constexpr int kReintentoMs = 50;
const QByteArray kPedido = "mostrar\n";
const QByteArray kHecho = "ok\n";

// One name per folder and user: a named pipe on Windows, a socket only its user may open on Linux.
// The folder is made first: only a folder that exists has a canonical path.
QString nombreDe(const QString& carpeta) {
    QDir().mkpath(carpeta);
    const QByteArray ruta = QDir(carpeta).canonicalPath().toUtf8();
    return QStringLiteral("tamarel-") +
           QString::fromLatin1(QCryptographicHash::hash(ruta, QCryptographicHash::Sha256).toHex().left(32));
}

} // namespace

#ifdef Q_OS_UNIX
// Held until this process ends. A folder the lock file cannot even be opened in counts as free.
bool ProgramaUnico::_tomar(const QString& ruta) {
    _candado = ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (_candado < 0)
        return false;
    if (::flock(_candado, LOCK_EX | LOCK_NB) == 0)
        return true;
    _propio = errno != EWOULDBLOCK;
    ::close(_candado);
    _candado = -1;
    return false;
}
#else
// Held until this process ends; the lock of a process that died is taken over.
bool ProgramaUnico::_tomar(const QString& ruta) {
    _candado = std::make_unique<QLockFile>(ruta);
    _candado->setStaleLockTime(0);
    if (_candado->tryLock(0))
        return true;
    _propio = _candado->error() != QLockFile::LockFailedError;
    return false;
}
#endif

ProgramaUnico::ProgramaUnico(const QString& carpeta) : _nombre(nombreDe(carpeta)) {
    _propio = true;
    _tieneCarpeta = _tomar(QDir(carpeta).filePath(QStringLiteral("tamarel.lock")));
}

void ProgramaUnico::escuchar() {
    if (!_tieneCarpeta || _servidor.isListening())
        return;
    _servidor.setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that died would keep the name taken; the lock says it is ours.
    QLocalServer::removeServer(_nombre);
    _servidor.listen(_nombre);
    connect(&_servidor, &QLocalServer::newConnection, this, &ProgramaUnico::_atender, Qt::UniqueConnection);
}

ProgramaUnico::~ProgramaUnico() {
#ifdef Q_OS_UNIX
    if (_candado >= 0)
        ::close(_candado);
#endif
}

void ProgramaUnico::_atender() {
    while (QLocalSocket* cliente = _servidor.nextPendingConnection()) {
        connect(cliente, &QLocalSocket::disconnected, cliente, &QObject::deleteLater);
        connect(cliente, &QLocalSocket::readyRead, this, [this, cliente] {
            if (!cliente->canReadLine())
                return;
            if (cliente->readLine(64) == kPedido) {
                if (_mostrar)
                    _mostrar();
                cliente->write(kHecho);
                cliente->flush();
            }
            cliente->disconnectFromServer();
        });
    }
}

QCoro::Task<bool> ProgramaUnico::pedirVentana() {
    QLocalSocket socket;
    // The program that holds the folder listens once its first screen is drawn.
    QDeadlineTimer plazo(kEsperaMs);
    for (;;) {
        socket.connectToServer(_nombre);
        // A name nobody listens on fails at once; awaiting the connection would wait out the time.
        if (socket.state() != QLocalSocket::UnconnectedState &&
            co_await qCoro(socket).waitForConnected(static_cast<int>(plazo.remainingTime())))
            break;
        const QLocalSocket::LocalSocketError error = socket.error();
        socket.abort();
        if ((error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError) ||
            plazo.remainingTime() < kReintentoMs)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(kReintentoMs));
    }
    socket.write(kPedido);
    while (!socket.canReadLine()) {
        if (!co_await qCoro(socket).waitForReadyRead(kEsperaMs))
            co_return false;
    }
    co_return socket.readLine(64) == kHecho;
}

} // namespace tamarel
