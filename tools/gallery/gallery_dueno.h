#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

namespace tamarel::devserver {
class Negocio;
}
namespace tamarel::test {
class FakeServer;
}

namespace tamarel::gallery {

// Lets loaders on screen finish, for at most five seconds.
template <class F> void hastaQue(F cond) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Signs the registry's client in as the owner of a fresh demo business; `preparar` changes the
// business first. Each picture gets its own business, kept to the end of the run, so that what a
// page changes shows nowhere else.
devserver::Negocio& comoDueno(std::function<void(devserver::Negocio&)> preparar = {}, bool solo = false);

// The fake server behind the business of the last comoDueno.
test::FakeServer& servidorDueno();

} // namespace tamarel::gallery
