#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tamarel::informe {

// Writes a report's information dictionary (title, author, creator, creation date) into `pdf`;
// false with `error` when qpdf cannot read or write the document. It lives in a module of its own,
// loaded when a report is written: qpdf and the libraries under it (a TLS stack among them) are
// not loaded at start-up.
using EscribirInformacion = bool (*)(const QByteArray& pdf, const QString& autor, const QDateTime& creado,
                                     QByteArray& salida, QString& error);
inline constexpr char kModuloInformacion[] = "libtamarel_informacion_pdf.so";
inline constexpr char kSimboloInformacion[] = "tamarel_escribir_informacion_pdf";

} // namespace tamarel::informe
