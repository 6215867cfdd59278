#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tamarel {

// What the sending order of an outbox row depends on.
struct FilaEnCola {
    std::string_view id;
    std::string_view tipo;
    std::string_view payload;
    std::string_view creadoEn;
    std::int64_t rowid = 0;
};

// The rows' sending order, as positions in `filas`: by the instant of `creado_en`, then by insertion;
// and a row never before a row of the same list that it refers to (a payment after its credit, a
// credit after its client and after the credit it renews), so that a payment dated yesterday for a
// loan made today waits for that loan. A row keeps its place otherwise.
std::vector<std::size_t> ordenDeEnvio(const std::vector<FilaEnCola>& filas);

} // namespace tamarel
