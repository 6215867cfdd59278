#include "data/store/esquema.h"

namespace tamarel::esquema {

const std::vector<SchemaRow>& currentSchema() {
    // Written when the program is built, by expectedSchema(kVersionActual).
    static const std::vector<SchemaRow> rows = {
#include "esquema_actual.inc"
    };
    return rows;
}

} // namespace tamarel::esquema
