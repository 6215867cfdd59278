// Writes the description of the store's current schema as C++ initialisers, for currentSchema():
//   tamarel_esquema_generador <file>
#include "data/store/esquema.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Every byte that is not plain printable ASCII, and the quote and backslash, as an octal escape.
std::string literal(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tamarel_esquema_generador <file>\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Made by tamarel_esquema_generador; not to be edited.\n";
    for (const auto& [kind, name, detail, attributes] :
         tamarel::esquema::expectedSchema(tamarel::esquema::kVersionActual)) {
        out << "{" << literal(kind) << ", " << literal(name) << ", " << literal(detail) << ", "
            << literal(attributes) << "},\n";
    }
    out.close();
    if (!out) {
        std::cerr << "tamarel_esquema_generador: could not write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
