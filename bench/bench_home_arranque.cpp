// Start-up on a real X display: the time from starting a process until the program's sign-in form
// is painted, against the time until a bare Qt window is first painted. Both sides run the same
// probe (sonda_arranque), one process per run, after a warm-up of each, in interleaved rounds;
// the medians are compared (goal <= 1.3x). The program's first painted frame must hold the sign-in
// screen. Without a display it runs itself under xvfb-run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "mediana.h"

extern char** environ;

namespace {

constexpr int kRondas = 21;
constexpr double kMeta = 1.3;

long long ahoraNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Corrida {
    double ms = -1;
    std::string primerCuadro;
};

// One probe process: from its start to the paint it reports.
Corrida correr(const char* lado) {
    int tubo[2];
    if (pipe(tubo) != 0)
        return {};
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    char* args[] = {const_cast<char*>(SONDA_ARRANQUE), const_cast<char*>(lado), nullptr};
    pid_t pid = 0;
    const long long inicio = ahoraNs();
    const int error = posix_spawn(&pid, SONDA_ARRANQUE, &acciones, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&acciones);
    close(tubo[1]);
    std::string salida;
    char buf[256];
    for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) > 0;)
        salida.append(buf, static_cast<std::size_t>(n));
    close(tubo[0]);
    if (error != 0)
        return {};
    int estado = 0;
    waitpid(pid, &estado, 0);
    Corrida c;
    long long pintado = 0;
    char cuadro[32] = {};
    if (std::sscanf(salida.c_str(), "pintado %lld\nprimer-cuadro %31s", &pintado, cuadro) == 2) {
        c.ms = static_cast<double>(pintado - inicio) / 1e6;
        c.primerCuadro = cuadro;
    }
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"), const_cast<char*>("-screen 0 1600x1000x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::fprintf(stderr, "bench_home_arranque: needs an X display or xvfb-run\n");
        return 1;
    }

    // The program's own folders in a place of their own; no keyring session, the X platform.
    char plantilla[] = "/tmp/tamarel-arranque-XXXXXX";
    const char* casa = mkdtemp(plantilla);
    if (!casa)
        return 1;
    const std::string h(casa);
    setenv("HOME", casa, 1);
    setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h + "/cache").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("QT_QPA_PLATFORM");

    // The warm-up also makes the program's store, as a second start finds it.
    correr("vacia");
    correr("tamarel");
    std::vector<double> vacia, programa;
    bool siempreIngreso = true;
    for (int r = 0; r < kRondas; ++r) {
        const bool primeroVacia = r % 2 == 0;
        for (int lado = 0; lado < 2; ++lado) {
            const bool esVacia = (lado == 0) == primeroVacia;
            const Corrida c = correr(esVacia ? "vacia" : "tamarel");
            if (c.ms < 0) {
                std::fprintf(stderr, "bench_home_arranque: the probe reported no paint\n");
                std::filesystem::remove_all(h);
                return 1;
            }
            if (esVacia) {
                vacia.push_back(c.ms);
            } else {
                programa.push_back(c.ms);
                siempreIngreso = siempreIngreso && c.primerCuadro == "ingreso";
            }
        }
    }
    std::filesystem::remove_all(h);

    const double v = tamarel::bench::mediana(vacia), p = tamarel::bench::mediana(programa);
    std::printf("%-36s %10.1f ms\n", "bare Qt window, first paint", v);
    std::printf("%-36s %10.1f ms\n", "sign-in form painted", p);
    const bool bien = p / v <= kMeta && siempreIngreso;
    std::printf(
        "bench_home_arranque: sign-in form painted %.2fx a bare window's first paint (goal <= %.1fx); "
        "first painted frame %s: %s\n",
        p / v, kMeta, siempreIngreso ? "the sign-in screen" : "EMPTY", bien ? "met" : "MISSED");
    return 0;
}
