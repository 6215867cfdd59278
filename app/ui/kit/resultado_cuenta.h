#pragma once

#include <QFrame>
#include <QStringList>
#include <cstdint>

class QLabel;

namespace tamarel {

class IconView;

// The difference whose texts a closing dialog's result makes room for: up to a trillion pesos the
// dialog keeps its size; beyond, the result grows.
inline constexpr std::int64_t kMuestraCuenta = 999'999'999'999;

// The live result of a count in a closing dialog: a check mark on the primary container when the
// count matches, a warning on the error container when it does not. It keeps its place while it
// is hidden and is as tall as the longest of `muestras` (the longest texts it may show) at its
// width, so that the dialog around it keeps its size while the owner types. Shown, it scrolls
// into view in the dialog's content, keeping the focused field in view too.
class ResultadoCuenta : public QFrame {
    Q_OBJECT
public:
    explicit ResultadoCuenta(const QStringList& muestras, QWidget* parent = nullptr);

    void mostrar(bool exacto, const QString& texto);
    void ocultar();
    QLabel* texto() const { return _texto; }

private:
    IconView* _icono;
    QLabel* _texto;
};

} // namespace tamarel
