#pragma once

#include "ui/kit/widgets.h"

namespace tamarel {

// A drop-down in the look of the kit's text field: an outline with its label floating in the top
// edge, the chosen entry inside and an arrow at the end, so that a form's choices and its typed
// fields read as one kind of field.
class CampoOpciones : public Desplegable {
    Q_OBJECT
public:
    explicit CampoOpciones(QString etiqueta, QWidget* parent = nullptr);

    void setEtiqueta(const QString& etiqueta);
    QString etiqueta() const { return _etiqueta; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _etiqueta;
};

} // namespace tamarel
