#pragma once

#include <memory>
#include <string>

#include "servidor_local/servidor_local.h"

// A collector's working day on the fake server: a business with an owner and a collector, one
// route, clients and their credits (installments and payments dated around `hoy`), served through
// GET /sync with a cursor and GET /caja. Pushed clients, payments and expenses are kept and come
// back in later pulls, as the real server does.
namespace tamarel::test {

struct DiaDemoOptions {
    std::string hoy;             // Bogotá date the seeded credits are laid out around
    bool agregarUsuarios = true; // adds the two demo users below
};

class DiaDemo {
public:
    static constexpr const char* kCobrador = "cobrador";
    static constexpr const char* kDueno = "dueno";
    static constexpr const char* kClave = "demo1234";
    static constexpr const char* kCobradorId = "u-cobrador";
    static constexpr const char* kDuenoId = "u-dueno";
    static constexpr const char* kNegocioId = "n-demo";
    static constexpr const char* kRutaId = "r-centro";

    // Registers the routes on `server`; the server must outlive this object's routes' use.
    DiaDemo(FakeServer& server, DiaDemoOptions options);
    ~DiaDemo();
    DiaDemo(const DiaDemo&) = delete;
    DiaDemo& operator=(const DiaDemo&) = delete;

    // The id of the seeded credit of the client with that name; empty when there is none.
    std::string creditoDe(const std::string& nombre) const;
    // Balance as the server sees it: total minus the accepted payments.
    std::int64_t saldo(const std::string& creditoId) const;
    // The number of seeded clients (all of them with one active credit).
    int clientes() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace tamarel::test
