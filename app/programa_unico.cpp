#include "programa_unico.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <qcorolocalsocket.h>

namespace tamarel {

namespace {

constexpr int kEsperaMs = 2000;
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

ProgramaUnico::ProgramaUnico(const QString& carpeta)
    : _candado(QDir(carpeta).filePath(QStringLiteral("tamarel.lock"))), _nombre(nombreDe(carpeta)) {
    // Held until this process ends; the lock of a process that died is taken over.
    _candado.setStaleLockTime(0);
    if (!_candado.tryLock(0)) {
        _propio = _candado.error() != QLockFile::LockFailedError;
        return;
    }
    _propio = true;
    _servidor.setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that died would keep the name taken; the lock says it is ours.
    QLocalServer::removeServer(_nombre);
    _servidor.listen(_nombre);
    connect(&_servidor, &QLocalServer::newConnection, this, &ProgramaUnico::_atender);
}

ProgramaUnico::~ProgramaUnico() = default;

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
    socket.connectToServer(_nombre);
    if (!co_await qCoro(socket).waitForConnected(kEsperaMs))
        co_return false;
    socket.write(kPedido);
    while (!socket.canReadLine()) {
        if (!co_await qCoro(socket).waitForReadyRead(kEsperaMs))
            co_return false;
    }
    co_return socket.readLine(64) == kHecho;
}

} // namespace tamarel
