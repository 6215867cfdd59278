// A child process for the durability test: registers one payment in the store of the folder it is
// given, prints the payment's id as soon as registrarPago returns, and then waits to be killed.
#include "data/store/local_db.h"
#include "data/store/repository.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcorotask.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

QCoro::Task<> registrarYEsperar(QString folder, std::string creditoId, std::int64_t monto) {
    try {
        std::unique_ptr<tamarel::LocalDb> db = co_await tamarel::LocalDb::open(folder);
        tamarel::Repository repo(*db);
        const std::string id = co_await repo.registrarPago(creditoId, repo.hoy(), "efectivo", monto, "u1");
        std::printf("%s\n", id.c_str());
        std::fflush(stdout);
        for (;;) {
            pause();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::exit(2);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "uso: %s CARPETA CREDITO MONTO\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::string credito = argv[2];
    const std::int64_t monto = std::strtoll(argv[3], nullptr, 10);
    QTimer::singleShot(0, &app, [=] { registrarYEsperar(folder, credito, monto); });
    return app.exec();
}
