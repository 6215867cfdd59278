#pragma once

#include <QDate>
#include <QPushButton>
#include <QWidget>
#include <optional>
#include <qcorotask.h>
#include <utility>

class QLabel;

namespace tamarel {

class TextField;

// Three digit boxes (day, month, year) that check the date as it is typed. `changed` gives the
// date once the boxes hold a valid date between `minima` and `maxima` (both allowed), and nothing
// otherwise.
class FechaCajas : public QWidget {
    Q_OBJECT
public:
    FechaCajas(std::optional<QDate> fechaInicial, QDate minima, QDate maxima, QWidget* parent = nullptr);

    // Writes `fecha` into the boxes and clears the error, without reporting a change.
    void poner(const QDate& fecha);
    QString error() const { return _error; }
    TextField* dia() const { return _dia; }
    TextField* mes() const { return _mes; }
    TextField* anio() const { return _anio; }

signals:
    void changed(std::optional<QDate> fecha);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cambio(TextField* box, int n, TextField* next);
    std::optional<QDate> revisar();
    void setError(const QString& error);

    TextField* _dia;
    TextField* _mes;
    TextField* _anio;
    QLabel* _errorLabel;
    QDate _minima;
    QDate _maxima;
    QString _error;
    bool _poniendo = false;
};

// "5/3/2024": the short date of the boxes' messages.
QString fechaCortaNumerica(const QDate& fecha);

// Asks for one date with the boxes and a month calendar kept in step; the ISO date, or nothing
// when cancelled.
QCoro::Task<std::optional<QString>> pedirFecha(QWidget* context, QString primera, QString inicial,
                                               QString ultima, QString titulo);

// Asks for a period ("Desde", "Hasta"); the pair of ISO dates, or nothing when cancelled.
QCoro::Task<std::optional<std::pair<QString, QString>>>
pedirPeriodo(QWidget* context, QString desde, QString primera, QString hasta, QString ultima,
             QString titulo = QStringLiteral("Periodo"));

// The date button: "<etiqueta>: hoy" or "<etiqueta>: 5 mar 2024"; a click asks with pedirFecha
// (from 2020-01-01 to today) and reports the chosen ISO date.
class FechaCampo : public QPushButton {
    Q_OBJECT
public:
    FechaCampo(const QString& fecha, const QString& etiqueta, QWidget* parent = nullptr);
    void setFecha(const QString& fecha);
    QString fecha() const { return _fecha; }

signals:
    void changed(const QString& fecha);

private:
    QCoro::Task<> elegir();
    void refresh();
    QString _fecha;
    QString _etiqueta;
    QDate _hoy;
};

} // namespace tamarel
