#pragma once

#include <QFrame>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "ui/kit/completion.h"
#include "ui/kit/widgets.h"

class QVBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace tamarel {

// A panel drawn over the main window on a scrim: the base of dialogs and bottom sheets.
// It closes once: with a value (`accept`) or with nothing (`dismiss`, Escape, a click outside).
class ModalPanel : public QFrame {
    Q_OBJECT
public:
    explicit ModalPanel(QWidget* parent = nullptr);
    ~ModalPanel() override;

    void accept(QVariant value = true);
    void dismiss();
    // Whether Escape and a click outside close the panel (with nothing).
    void setDismissible(bool dismissible) { _dismissible = dismissible; }
    bool dismissible() const { return _dismissible; }
    // The widget that takes the focus when the panel opens.
    void setInitialFocus(QWidget* widget) { _initialFocus = widget; }
    QWidget* initialFocus() const { return _initialFocus; }

    std::shared_ptr<Completion> completion() const { return _done; }

    // Checks the kit text fields inside again: while one holds a text it cannot take (an amount
    // too big, a text too long), the actions that read them stay disabled. The fields call it.
    void revisarCampos();

signals:
    void closed();

protected:
    // Tab stays inside the panel while it is open.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    // `w` (an action, or the box around one) is disabled while a field is invalid. Its children
    // keep whatever enabled state their owner gives them.
    void agregarCompuerta(QWidget* w);

private:
    void close(std::optional<QVariant> value);
    std::shared_ptr<Completion> _done = std::make_shared<Completion>();
    QPointer<QWidget> _initialFocus;
    QList<QPointer<QWidget>> _compuertas;
    bool _dismissible = true;
};

// The Material alert dialog: title, content, and actions at the bottom right. Every action but
// the cancel reads the content, so it is disabled while a field of the content is invalid.
// Enter in a field presses no action: only a click or the keyboard on the action itself does. Its
// title is a kit label, bounded like every other.
class Dialog : public ModalPanel {
    Q_OBJECT
public:
    explicit Dialog(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return _content; }
    // The content's width in logical pixels; the dialog never grows beyond the window.
    void setContentWidth(int width);
    // The content scrolls when it is taller than the window allows.
    void setScrollable(bool scrollable);
    QPushButton* addAction(const QString& text, ButtonVariant variant, std::function<void()> onClick);
    // A text button that closes the dialog with nothing.
    QPushButton* addCancel(const QString& text = QStringLiteral("Cancelar"));
    QSize sizeHint() const override;
    // Narrower than its content width (a small window), the content wraps and grows taller.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ajustarBarra();
    QPushButton* agregarAccion(const QString& text, ButtonVariant variant, std::function<void()> onClick,
                               bool leeCampos);
    QVBoxLayout* _content;
    QWidget* _contentBox;
    QScrollArea* _scroll;
    QHBoxLayout* _actions;
    int _width = 312;
    bool _scrollable = true;
    int heightAt(int contentWidth) const;
};

// The modal bottom sheet: a drag-handle look, then content.
class BottomSheet : public ModalPanel {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget* parent = nullptr);
    QVBoxLayout* content() const { return _content; }
    // The sheet's heading, at the top of its content in the one style of every sheet: the title
    // and, when given, a muted line under it.
    void setTitulo(const QString& titulo, const QString& detalle = {});
    // One of the sheet's choices: a row that closes the sheet with `valor`. Its icon and texts
    // start at the sheet's edge, where the heading does; its inset and hover lie in the margin.
    // A dangerous choice (a deletion) is written in the error colour.
    ListRow* agregarOpcion(const QVariant& valor, char16_t glyph, const QString& titulo,
                           const QString& detalle = {}, bool peligro = false);

private:
    QVBoxLayout* _content;
};

// Shows `panel` over the window of `context` and completes when it closes: its value, or nothing
// when it was dismissed. Takes ownership of the panel.
QCoro::Task<std::optional<QVariant>> showModal(QWidget* context, ModalPanel* panel);
template <class T> QCoro::Task<std::optional<T>> showModalFor(QWidget* context, ModalPanel* panel) {
    co_return resultAs<T>(co_await showModal(context, panel));
}

// A yes/no question; dismissing it counts as no.
QCoro::Task<bool> confirmar(QWidget* context, QString titulo, QString texto,
                            QString si = QStringLiteral("Aceptar"), QString no = QStringLiteral("Cancelar"));

// A snack bar at the bottom of the window of `context`: 4 seconds, behind any still showing. At most
// kTextoEtiquetaMaximo characters of the text show.
void showSnack(QWidget* context, const QString& text, bool error = false);

// How long a snack bar stays, in milliseconds.
inline constexpr int kSnackMs = 4000;

} // namespace tamarel
