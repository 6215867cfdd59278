/*
 * Builds a fixed metrics reply as ordered JSON, so keys keep the order in which they are written.
 * It then appends generated rows to porRuta, which starts empty. Every other figure is constant,
 * so tests can compare against known values while only the route table grows with the argument.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// A complete metrics reply of a small business for March 2026, with `filasRuta` routes so that a
// report can be made as long as needed.
namespace tamarel::test {

inline nlohmann::ordered_json metricasEjemplo(int filasRuta = 2) {
    using Json = nlohmann::ordered_json;
    // The sample carries cases a report must handle: a gastos entry with a null cobrador and an
    // empty nota, an enMora row with an empty clienteNombre, and a negative diferenciaCierres.
    Json m = Json::parse(R"({
      "periodo": {"desde": "2026-02-20", "hasta": "2026-03-10"},
      "cartera": {"capitalPendiente": 8450000, "creditosActivos": 42, "saldoTotal": 10120000,
                  "interesPendiente": 1670000, "vencido": 1265000, "creditosEnMora": 7, "indiceMoraBps": 1250},
      "recaudo": {"total": 3120000, "esperado": 3600000, "cumplimientoBps": 8667, "intereses": 610000,
                  "capital": 2510000, "efectivo": 2900000, "otros": 220000},
      "desembolsos": {"monto": 2400000, "cantidad": 6},
      "gastos": {"total": 185000, "porCategoria": [{"categoria": "Gasolina", "monto": 120000},
                                                   {"categoria": "Almuerzo", "monto": 65000}],
                 "lista": [{"id": "g-1", "categoria": "Gasolina", "fecha": "2026-03-02", "monto": 120000,
                            "cobrador": "Carlos Pérez", "nota": "Moto"},
                           {"id": "g-2", "categoria": "Almuerzo", "fecha": "2026-03-05", "monto": 65000,
                            "cobrador": null, "nota": ""}]},
      "utilidad": 425000,
      "porCobrador": [{"nombre": "Carlos Pérez", "recaudo": 2100000, "gastos": 120000, "desembolsos": 1600000,
                       "diferenciaCierres": -3000},
                      {"nombre": "Luisa Gómez", "recaudo": 1020000, "gastos": 65000, "desembolsos": 800000,
                       "diferenciaCierres": 0}],
      "porRuta": [],
      "enMora": [{"creditoId": "c-1", "clienteNombre": "Ana Ríos", "cuotasVencidas": 4, "diasMora": 9,
                  "saldo": 380000, "vencido": 160000},
                 {"creditoId": "c-2", "clienteNombre": "", "cuotasVencidas": 1, "diasMora": 2,
                  "saldo": 90000, "vencido": 30000}],
      "diario": [{"fecha": "2026-02-27", "recaudo": 1000000, "esperado": 1200000},
                 {"fecha": "2026-03-02", "recaudo": 1120000, "esperado": 1200000},
                 {"fecha": "2026-03-09", "recaudo": 1000000, "esperado": 1200000}]
    })");
    // Rows differ only in name and saldo: i = 0 gives "Ruta 1" with saldo 1000000, and i = 1 gives
    // "Ruta 2" with 1000001. Zero or a negative count leaves porRuta empty.
    for (int i = 0; i < filasRuta; ++i)
        m["porRuta"].push_back({{"nombre", "Ruta " + std::to_string(i + 1)},
                                {"saldo", 1000000 + i},
                                {"vencido", 50000},
                                {"creditosActivos", 12},
                                {"recaudo", 300000}});
    return m;
}

} // namespace tamarel::test
