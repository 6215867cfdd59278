#include "data/store/outbox_orden.h"

#include "data/store/fechas_servidor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <queue>
#include <string>
#include <unordered_map>

namespace tamarel {

namespace {

using Json = nlohmann::ordered_json;

// The ids of the entities a row's body names, which the server must already hold.
std::vector<std::string> referencias(const FilaEnCola& fila) {
    const Json cuerpo = Json::parse(fila.payload, nullptr, false);
    std::vector<std::string> out;
    if (!cuerpo.is_object()) {
        return out;
    }
    const auto tomar = [&out](const Json& objeto, const char* clave) {
        const auto it = objeto.find(clave);
        if (it != objeto.end() && it->is_string()) {
            out.push_back(it->get<std::string>());
        }
    };
    if (fila.tipo == "pago") {
        tomar(cuerpo, "creditoId");
    } else if (fila.tipo == "credito") {
        tomar(cuerpo, "clienteId");
        if (const auto renovacion = cuerpo.find("renovacion");
            renovacion != cuerpo.end() && renovacion->is_object()) {
            tomar(*renovacion, "creditoAnteriorId");
        }
    }
    return out;
}

} // namespace

std::vector<std::size_t> ordenDeEnvio(const std::vector<FilaEnCola>& filas) {
    const std::size_t n = filas.size();
    std::vector<std::size_t> base(n);
    for (std::size_t i = 0; i < n; ++i) {
        base[i] = i;
    }
    std::stable_sort(base.begin(), base.end(), [&filas](std::size_t a, std::size_t b) {
        if (antesQue(filas[a].creadoEn, filas[b].creadoEn)) {
            return true;
        }
        if (antesQue(filas[b].creadoEn, filas[a].creadoEn)) {
            return false;
        }
        return filas[a].rowid < filas[b].rowid;
    });

    // Positions in the base order from here on.
    std::unordered_map<std::string_view, std::size_t> porId;
    for (std::size_t p = 0; p < n; ++p) {
        porId.emplace(filas[base[p]].id, p);
    }
    std::vector<int> faltan(n, 0);
    std::vector<std::vector<std::size_t>> esperan(n);
    for (std::size_t p = 0; p < n; ++p) {
        for (const std::string& ref : referencias(filas[base[p]])) {
            const auto it = porId.find(ref);
            if (it != porId.end() && it->second != p) {
                ++faltan[p];
                esperan[it->second].push_back(p);
            }
        }
    }
    // Of the rows whose references have gone, the earliest in the base order goes next.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> listas;
    for (std::size_t p = 0; p < n; ++p) {
        if (faltan[p] == 0) {
            listas.push(p);
        }
    }
    std::vector<std::size_t> out;
    out.reserve(n);
    std::vector<bool> enviada(n, false);
    while (!listas.empty()) {
        const std::size_t p = listas.top();
        listas.pop();
        enviada[p] = true;
        out.push_back(base[p]);
        for (const std::size_t q : esperan[p]) {
            if (--faltan[q] == 0) {
                listas.push(q);
            }
        }
    }
    // Rows that refer to one another in a ring (never written by the repository) keep the base order.
    for (std::size_t p = 0; p < n; ++p) {
        if (!enviada[p]) {
            out.push_back(base[p]);
        }
    }
    return out;
}

} // namespace tamarel
