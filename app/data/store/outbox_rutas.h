#pragma once

#include <string_view>

namespace tamarel {

// The only requests the outbox ever holds: each kind of change goes to its own collection. A row
// with any other pair was not written by the repository and is never sent.
inline bool rutaDeOutbox(std::string_view tipo, std::string_view ruta) {
    return (tipo == "cliente" && ruta == "/clientes") || (tipo == "gasto" && ruta == "/gastos") ||
           (tipo == "credito" && ruta == "/creditos") || (tipo == "pago" && ruta == "/pagos");
}

// What a row that is not sent says in the sync queue.
inline constexpr const char kRutaAjena[] = "Esta operación no la registró Tamarel y no se envió.";

} // namespace tamarel
