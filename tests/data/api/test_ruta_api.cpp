/*
 * Checks that codificarSegmento and codificarConsulta percent-encode values so reserved characters
 * such as "/", "?", "&" and "#" cannot change a route or query. Unreserved characters stay as
 * written and the empty string stays empty.
 */
#include <gtest/gtest.h>

#include "data/api/ruta_api.h"

using tamarel::codificarConsulta;
using tamarel::codificarSegmento;

TEST(RutaApi, ValuesNeverChangeTheRouteOrTheQuery) {
    struct Caso {
        const char* valor;
        const char* segmento;
        const char* consultaConMas;
    };
    const Caso casos[] = {
        {"k-01_a.b~c", "k-01_a.b~c", "k-01_a.b~c"},
        {"José Muñoz", "Jos%C3%A9%20Mu%C3%B1oz", "Jos%C3%A9+Mu%C3%B1oz"},
        {"../admin", "..%2Fadmin", "..%2Fadmin"},
        {"a?b=c&d#e", "a%3Fb%3Dc%26d%23e", "a%3Fb%3Dc%26d%23e"},
        {"1+1 %", "1%2B1%20%25", "1%2B1+%25"},
        {"2024-06-30", "2024-06-30", "2024-06-30"},
        {"", "", ""},
    };
    for (const auto& c : casos) {
        const QString valor = QString::fromUtf8(c.valor);
        EXPECT_EQ(codificarSegmento(valor).toStdString(), c.segmento) << c.valor;
        // By default codificarConsulta encodes a space as "%20", like a segment. Passing true
        // makes it "+" while "+" itself stays "%2B".
        EXPECT_EQ(codificarConsulta(valor).toStdString(), c.segmento) << c.valor;
        EXPECT_EQ(codificarConsulta(valor, true).toStdString(), c.consultaConMas) << c.valor;
    }
}
