#pragma once

#include <QWidget>
#include <cstdint>

#include "ui/kit/text_field.h"

namespace tamarel {

class SegmentedChoice;

// The money field: prefix "$ ", suffix "mil" in thousands mode, the filters of formatoPesos.
// Read it with parsePesos (or `monto`), fill it with pesosCampo (or `setMonto`). The field follows
// the mode when reconstruirPantallas announces a change.
class PesosField : public TextField {
    Q_OBJECT
public:
    explicit PesosField(const QString& etiqueta, bool autofocus = false, QWidget* parent = nullptr);
    std::int64_t monto() const;
    void setMonto(std::int64_t monto);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tomarModo();
    bool _autofocus;
    bool _focused = false;
};

// A money amount with its direction: "Sobra dinero" (added) or "Falta dinero" (subtracted) above
// a money field. The owner keeps the sign: `signo` reports the user's choice.
class MontoConSigno : public QWidget {
    Q_OBJECT
public:
    MontoConSigno(const QString& etiqueta, bool falta, bool autofocus = false,
                  const QString& textoSobra = QStringLiteral("Sobra dinero"),
                  const QString& textoFalta = QStringLiteral("Falta dinero"), QWidget* parent = nullptr);
    void setFalta(bool falta);
    bool falta() const { return _falta; }
    PesosField* campo() const { return _campo; }

signals:
    void signo(bool falta);
    void changed(const QString& text);

private:
    SegmentedChoice* _choice;
    PesosField* _campo;
    bool _falta;
};

} // namespace tamarel
