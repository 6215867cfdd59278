#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <qcorotask.h>
#include <vector>

#include "ui/kit/widgets.h"

class QLabel;
class QPushButton;

namespace tamarel {

// The settings screen's card of exports and imports over one date range: the server's
// spreadsheet and template, the financial report built here, and the client import with preview.
// One job at a time.
class ExportarSection : public Card {
    Q_OBJECT
public:
    static constexpr std::int64_t kLimiteArchivo = 5242880;
    static constexpr int kMaxDiasPdf = 366;
    static constexpr int kFilasVistaPrevia = 100;
    // The import's body is the file in Base64, up to about 7 MB.
    static constexpr std::chrono::milliseconds kLimiteImportacion{180000};

    explicit ExportarSection(QWidget* parent = nullptr);

    QString desde() const { return _desde; }
    QString hasta() const { return _hasta; }
    bool ocupado() const { return _ocupado; }
    // Days of a range, both ends counted, from day numbers; 0 when a date cannot be read.
    static std::int64_t dias(const QString& desde, const QString& hasta);

    // The import's preview; true only when the owner pressed the import button.
    static QCoro::Task<bool> confirmarImportacion(QWidget* context, nlohmann::ordered_json vista);

private:
    struct Rango {
        QString desde, hasta;
    };
    using Trabajo = std::function<QCoro::Task<>(Rango)>;

    void _rapido(QString desde);
    void _pintar();
    QCoro::Task<> _elegirRango();
    QCoro::Task<> _trabajo(Trabajo trabajo);
    QCoro::Task<> _guardarExcel(QString ruta, QString nombre);
    QCoro::Task<> _importar();
    struct Pdf {
        QByteArray bytes;
        QString nombre;
    };
    static QCoro::Task<Pdf> _pdf(Rango rango);
    QCoro::Task<> _guardarPdf(Rango rango);
    QCoro::Task<> _imprimir(Rango rango);

    QString _desde, _hasta;
    bool _ocupado = false;
    QPushButton* _rango = nullptr;
    QLabel* _aviso = nullptr;
    BarraProgreso* _progreso = nullptr;
    std::vector<QPushButton*> _botones;
};

} // namespace tamarel
