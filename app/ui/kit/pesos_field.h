#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "ui/kit/text_field.h"

namespace tamarel {

class SegmentedChoice;

// The money field: prefix "$ ", suffix "mil" in thousands mode, the filters of formatoPesos.
// Read it with leerPesos (or `monto`), fill it with pesosCampo (or `setMonto`). An amount that does
// not fit in 64 bits is no amount: the field says "El monto es demasiado grande." and is not valid
// (a dialog then keeps its actions disabled). The field follows the mode when reconstruirPantallas
// announces a change.
class PesosField : public TextField {
    Q_OBJECT
public:
    explicit PesosField(const QString& etiqueta, bool autofocus = false, QWidget* parent = nullptr);
    // The amount typed; 0 without digits and also while the field refuses its text (an amount that
    // does not fit, a text too long: then `valido` is false).
    std::int64_t monto() const;
    // The amount typed, or none (no digits, or a text the field refuses).
    std::optional<std::int64_t> montoLeido() const;
    void setMonto(std::int64_t monto);

protected:
    void showEvent(QShowEvent* event) override;
    QString problemaDe(const QString& text) const override;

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
