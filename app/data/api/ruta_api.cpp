/*
 * Percent-encodes values for request paths and queries with QUrl, optionally writing a query's
 * spaces as "+".
 */
#include "data/api/ruta_api.h"

#include <QUrl>

namespace tamarel {

QString codificarSegmento(const QString& valor) {
    return QString::fromLatin1(QUrl::toPercentEncoding(valor));
}

QString codificarConsulta(const QString& valor, bool espaciosComoMas) {
    QString codificado = codificarSegmento(valor);
    // A typed "+" is already "%2B" here, so only real spaces turn into "+".
    if (espaciosComoMas)
        codificado.replace(QLatin1String("%20"), QLatin1String("+"));
    return codificado;
}

} // namespace tamarel
