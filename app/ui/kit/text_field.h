#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "ui/kit/format.h"

class QLabel;
class QLineEdit;
class QPainter;
class QPlainTextEdit;

namespace tamarel {

class IconView;

// The longest text a kit text field takes by default; longer, the field refuses it.
inline constexpr int kTextoEscritoMaximo = kTextoMostradoMaximo;

// A field's outline stands this far below its top: the room its floated label rises into. A control
// set beside a field is centred on the outline, not on the field.
inline constexpr int kAireEtiquetaFlotante = 6;

// The Material outlined text field: an optional leading icon, a label that floats into the outline,
// optional prefix and suffix, a hint while focused and empty, and a supporting or error line below. Input
// filters run on every edit and decide what the field keeps.
class TextField : public QWidget {
    Q_OBJECT
public:
    explicit TextField(const QString& label = {}, QWidget* parent = nullptr);

    QLineEdit* edit() const { return _edit; }
    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    QString label() const { return _label; }
    void setHint(const QString& hint);
    void setPrefix(const QString& prefix);
    void setSuffix(const QString& suffix);
    // An icon of the icon font in front of the text.
    void setLeadingIcon(char16_t glyph);
    IconView* leadingIcon() const { return _leading; }
    // Large semi-bold figures, for an amount that is the point of its form.
    void setLarge(bool large);
    void setSupportText(const QString& text);
    // An error turns the outline and the line below into the error colour; empty clears it.
    void setErrorText(const QString& text);
    QString errorText() const { return _error; }
    void setAlignment(Qt::Alignment alignment);
    void setFilters(std::vector<FiltroTexto> filters);
    // Focus on the editor.
    void focusEdit();
    // The text can be read and selected but not changed, drawn so (a tinted box, no focus colour);
    // unlike a disabled field it keeps its full contrast.
    void setSoloLectura(bool soloLectura);
    bool soloLectura() const;

    // A text longer than this is kept whole but refused: the field says so and is not valid.
    void setLongitudMaxima(int maximo);
    int longitudMaxima() const { return _maximo; }
    // Whether the field holds a text it can take. An invalid field shows why under the box, and a
    // dialog keeps every action but its cancel disabled while one of its fields is invalid.
    bool valido() const { return _problema.isEmpty(); }
    // Why the text cannot be taken ("El texto es demasiado largo…"), or empty.
    QString problema() const { return _problema; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Any change of the text, typed or set (the text holder's listeners).
    void textChanged(const QString& text);
    // A change typed by the user, after the filters (the field's onChanged).
    void edited(const QString& text);
    void validezCambio(bool valido);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Why `text` cannot be taken, or empty. Subclasses add their own reasons; call `revisar` when
    // the answer may have changed for a reason other than the text.
    virtual QString problemaDe(const QString& text) const;
    void revisar();

private:
    friend class FieldBox;
    void paintBox(QWidget* box);
    void refresh();
    bool floated() const;

    QWidget* _box;
    QLineEdit* _edit;
    // The prefix or suffix label, made on first use in its place beside the editor.
    QLabel* afijo(QLabel*& parte, int trasEditor);

    QLabel* _prefix = nullptr;
    QLabel* _suffix = nullptr;
    QLabel* _support = nullptr;
    IconView* _leading = nullptr;
    QString _label;
    QString _hint;
    QString _supportText;
    QString _error;
    QString _problema;
    int _maximo = kTextoEscritoMaximo;
    std::vector<FiltroTexto> _filters;
    bool _filtering = false;
};

// The outline of a kit field over `caja` (the field's whole rect), in the colour of its state, and its
// label: floated into a notch of the top edge, or, at rest, left in `reposo` (the caller's place
// for it). A chooser and a note field draw through it, so that every field reads as one kind.
void pintarContorno(QPainter& p, const QRect& caja, const QString& etiqueta, bool flotante, bool foco,
                    bool error, bool habilitado, const QRect& reposo = {});

// A text of several lines in the outlined field's look: its label floats into the outline once
// the field is focused or holds a text, and stands on the first line while it is empty.
class CampoNotas : public QWidget {
    Q_OBJECT
public:
    CampoNotas(const QString& etiqueta, int lineas, QWidget* parent = nullptr);
    QPlainTextEdit* editor() const { return _editor; }
    QString etiqueta() const { return _etiqueta; }
    // Whether the label is floated into the outline.
    bool flotante() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString _etiqueta;
    QPlainTextEdit* _editor;
};

// Whether every kit text field inside `ambito` that shows with it holds a text it can take. A form
// that is not a dialog keeps its action disabled while this is false (re-check on `validezCambio`,
// or through `alCambiarValidez`).
bool camposValidos(const QWidget* ambito);
// Why the first of those fields cannot be taken (the field's own message), or empty.
QString problemaDeCampos(const QWidget* ambito);
// Calls `revisar` whenever one of the kit text fields already inside `ambito` turns valid or invalid.
void alCambiarValidez(QWidget* ambito, const std::function<void()>& revisar);

} // namespace tamarel
