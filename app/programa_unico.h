#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <qcorotask.h>

namespace tamarel {

// One program at a time works on a data folder: two on one store refuse each other's writes and
// send the same payments twice. The first start holds the folder for as long as it runs; a later
// start finds it held and asks the running program to show its window.
class ProgramaUnico : public QObject {
public:
    // Tries to hold `carpeta` for this process.
    explicit ProgramaUnico(const QString& carpeta);
    ~ProgramaUnico() override;

    // This process holds the folder (also when the folder could not be locked at all: the store
    // then says what is wrong with it).
    bool propio() const { return _propio; }
    // What a later start on the folder asks of this one: its window brought forward.
    void alPedirVentana(std::function<void()> mostrar) { _mostrar = std::move(mostrar); }
    // From now on a later start's request is answered; only for the process that holds the folder.
    void escuchar();
    // Asks the program that holds the folder to show its window; whether it did. A program that
    // holds the folder but does not listen yet is given a while to begin.
    QCoro::Task<bool> pedirVentana();

private:
    // Takes the folder's lock file at `ruta`; false when it is not taken (and `_propio` says
    // whether another program holds it).
    bool _tomar(const QString& ruta);
    void _atender();

#ifdef Q_OS_UNIX
    // The kernel's lock on the open lock file: it goes with the process however the process ends,
    // and taking it writes nothing to the disk.
    int _candado = -1;
#else
    std::unique_ptr<QLockFile> _candado;
#endif
    QString _nombre;
    QLocalServer _servidor;
    bool _propio = false;
    bool _tieneCarpeta = false;
    std::function<void()> _mostrar;
};

} // namespace tamarel
