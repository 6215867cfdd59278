// tamarel-devserver: the demo business behind the REST contract, on this machine's loopback address,
// so that the program can be tried without the real server. Development only.
//
//   tamarel-devserver [--port N] [--clave-dueno CLAVE] [--clave-cobrador CLAVE]
//
// It refuses to start, with status 3, when another program already listens on the port.
//
// The demo passwords default to "demo1234", or to the environment variables
// TAMAREL_DEV_CLAVE_DUENO and TAMAREL_DEV_CLAVE_COBRADOR when they are set.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "rutas.h"

namespace {

// The exit status when another program listens on the port; scripts/run tells it apart.
constexpr int kPuertoOcupado = 3;

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

int usage(const char* program) {
    std::cerr << "Uso: " << program << " [--port N] [--clave-dueno CLAVE] [--clave-cobrador CLAVE]\n"
              << "Negocio de demostración en 127.0.0.1 (puerto 8787 si no se indica).\n"
              << "Las claves de demostración son \"demo1234\" salvo que se den aquí o en\n"
              << "TAMAREL_DEV_CLAVE_DUENO y TAMAREL_DEV_CLAVE_COBRADOR.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kDevelopmentDefault = "demo1234";
    int port = 8787;
    tamarel::devserver::NegocioOptions demo;
    demo.claveDueno = fromEnvironment("TAMAREL_DEV_CLAVE_DUENO", kDevelopmentDefault);
    demo.claveCobrador = fromEnvironment("TAMAREL_DEV_CLAVE_COBRADOR", kDevelopmentDefault);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return usage(argv[0]), 0;
        if (i + 1 >= argc)
            return usage(argv[0]);
        const std::string value = argv[++i];
        if (arg == "--port") {
            try {
                port = std::stoi(value);
            } catch (const std::exception&) {
                port = -1;
            }
            if (port < 0 || port > 65535)
                return usage(argv[0]);
        } else if (arg == "--clave-dueno") {
            demo.claveDueno = value;
        } else if (arg == "--clave-cobrador") {
            demo.claveCobrador = value;
        } else {
            return usage(argv[0]);
        }
    }

    // The stop signals are taken by sigwait below; blocked before any thread starts, so that none
    // of the server's threads receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        // Loopback only: this server has no real authentication of its own.
        tamarel::test::FakeServer server(tamarel::test::FakeServer::Options{"127.0.0.1", port});
        const auto negocio = tamarel::devserver::abrirNegocio(server, demo);
        std::cout << "tamarel-devserver escuchando en " << server.baseUrl() << "\n"
                  << "Usuarios de demostración: \"" << tamarel::devserver::Negocio::kDueno
                  << "\" (dueño) y \"" << tamarel::devserver::Negocio::kCobrador << "\" (cobrador)\n"
                  << "Ctrl+C para terminar." << std::endl;
        int signal = 0;
        sigwait(&stop, &signal);
        // Ends at once: an orderly stop would wait for idle keep-alive connections to time out while
        // holding the port, and the demo business lives only in memory.
        std::cout.flush();
        std::_Exit(0);
    } catch (const tamarel::test::PuertoOcupado& e) {
        // Two servers on one port would split the program's requests between two demo businesses.
        std::cerr << "tamarel-devserver: " << e.what()
                  << " Cierre ese programa o elija otro puerto con --port." << std::endl;
        return kPuertoOcupado;
    } catch (const std::exception& e) {
        std::cerr << "tamarel-devserver: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
