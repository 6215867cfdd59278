#include "ui/kit/pesos_field.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/kit/icons.h"
#include "ui/kit/kit_avisos.h"
#include "ui/kit/widgets.h"

namespace tamarel {

PesosField::PesosField(const QString& etiqueta, bool autofocus, QWidget* parent)
    : TextField(etiqueta, parent), _autofocus(autofocus) {
    setObjectName(QStringLiteral("pesosField"));
    setPrefix(QStringLiteral("$ "));
    tomarModo();
    // The text already typed stays as it is; only what is typed next follows the new mode.
    connect(&KitAvisos::instance(), &KitAvisos::reconstruir, this, &PesosField::tomarModo);
}

void PesosField::tomarModo() {
    setSuffix(valoresEnMiles ? QStringLiteral("mil") : QString());
    setFilters(formatoPesos());
    edit()->setInputMethodHints(valoresEnMiles ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
    // The same digits may fit in one mode and not in the other.
    revisar();
}

std::int64_t PesosField::monto() const {
    return montoLeido().value_or(0);
}
std::optional<std::int64_t> PesosField::montoLeido() const {
    // Leading zeros past the length the field takes still read as an amount; the field refuses them.
    if (!valido())
        return std::nullopt;
    return leerPesos(text());
}

QString PesosField::problemaDe(const QString& text) const {
    if (pesosDemasiadoGrandes(text))
        return QStringLiteral("El monto es demasiado grande.");
    return TextField::problemaDe(text);
}
void PesosField::setMonto(std::int64_t monto) {
    setText(pesosCampo(monto));
}

void PesosField::showEvent(QShowEvent* event) {
    TextField::showEvent(event);
    if (_autofocus && !_focused) {
        _focused = true;
        // After whoever shows the field has placed its own focus.
        QTimer::singleShot(0, this, [this] { focusEdit(); });
    }
}

MontoConSigno::MontoConSigno(const QString& etiqueta, bool falta, bool autofocus, const QString& textoSobra,
                             const QString& textoFalta, QWidget* parent)
    : QWidget(parent), _falta(falta) {
    auto* col = makeColumn(this, Space::m);
    _choice = new SegmentedChoice(this);
    _choice->setObjectName(QStringLiteral("signo"));
    _choice->addOption(false, textoSobra, Glyph::add);
    _choice->addOption(true, textoFalta, Glyph::remove);
    _choice->setSelected(falta);
    col->addWidget(_choice);
    _campo = new PesosField(etiqueta, autofocus, this);
    col->addWidget(_campo);
    connect(_choice, &SegmentedChoice::chosen, this, [this](const QVariant& v) {
        _falta = v.toBool();
        emit signo(_falta);
    });
    connect(_campo, &TextField::edited, this, &MontoConSigno::changed);
}

void MontoConSigno::setFalta(bool falta) {
    _falta = falta;
    _choice->setSelected(falta);
}

} // namespace tamarel
