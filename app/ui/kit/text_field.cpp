/*
 * Builds the kit's outlined text field and its multi-line companion, plus helpers that check every
 * such field inside a widget. A TextField puts a QLineEdit inside a FieldBox whose painting is
 * handed back to the field's `paintBox`, which draws the outline and label through the shared
 * `pintarContorno`. Each user edit first runs through the filters. Each text change then runs
 * `revisar` (the length check, which may notify a surrounding ModalPanel) and after it `refresh`,
 * which updates affix visibility, the placeholder, the `hasError` property and the support line,
 * and asks for a new layout only when the size or that line changed. Prefix, suffix and support
 * labels are created the first time they get text and are never destroyed.
 */
#include "ui/kit/text_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <limits>

#include "ui/kit/icons.h"
#include "ui/kit/overlays.h"
#include "ui/kit/theme.h"

namespace tamarel {

namespace {
// Fixed height of the outlined box; `sizeHint` adds the support line and its gap below it.
constexpr int kBoxHeight = 56;
constexpr int kRadius = 4;
constexpr int kSide = Space::l;
// Label pixel sizes when floated into the notch and when resting inside the box; half the floated
// size is the gap left above the outline.
constexpr int kFloatPx = 12;
constexpr int kRestPx = 16;
// Keeps the header's `kAireEtiquetaFlotante`, which callers use to centre controls on the outline,
// equal to the notch room drawn here: 12 / 2 == 6.
static_assert(kFloatPx / 2 == kAireEtiquetaFlotante);
// A leading icon stands 12 px from the outline, with 16 px before the text.
constexpr int kIconSide = Space::m;
constexpr int kIconPx = 24;
constexpr int kIconGap = Space::l;

// 1000 as "1.000".
QString agrupadoMiles(int n) {
    // Dots are inserted from the right so the earlier indices stay valid: for 12345 the loop
    // starts at i = 2 and gives "12.345", then stops at i = -1.
    QString digitos = QString::number(n);
    for (int i = digitos.size() - 3; i > 0; i -= 3)
        digitos.insert(i, QLatin1Char('.'));
    return digitos;
}

// Unpolishing and then polishing makes the style sheet re-read dynamic properties such as
// `fieldSize` and `hasError` on this one widget.
void repolish(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
}
} // namespace

// Draws nothing itself: its paint event calls the owner's private `paintBox`, which is why
// TextField declares it a friend.
class FieldBox : public QWidget {
public:
    FieldBox(TextField* owner) : QWidget(owner), _owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override { _owner->paintBox(this); }

private:
    TextField* _owner;
};

// The label is kept only for painting, not shown as a widget; the column layout holds the box and,
// later, the support line.
TextField::TextField(const QString& label, QWidget* parent) : QWidget(parent), _label(label) {
    setProperty("kitRole", QStringLiteral("textField"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(Space::xs);
    _box = new FieldBox(this);
    _box->setFixedHeight(kBoxHeight);
    _box->setCursor(Qt::IBeamCursor);
    auto* row = new QHBoxLayout(_box);
    // The 8 px top margin and empty bottom margin push the editor down inside the 56 px box, under
    // the notch where the floated label sits.
    row->setContentsMargins(kSide, 8, kSide, 0);
    row->setSpacing(0);
    _edit = new QLineEdit(_box);
    _edit->setFrame(false);
    // QLineEdit cuts a paste at 32767 characters without a word; the field checks the length itself.
    _edit->setMaxLength(std::numeric_limits<int>::max());
    _edit->setAccessibleName(label);
    row->addWidget(_edit, 1);
    col->addWidget(_box);
    // The prefix, the suffix and the line below are made when they first have a text: most fields
    // never show them, and every label made is styled and laid out with the page.
    setProperty("hasError", QStringLiteral("false"));
    // The field watches its editor for focus and enable changes, and its box for clicks.
    _edit->installEventFilter(this);
    _box->installEventFilter(this);
    setFocusProxy(_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Runs only for user edits. Each filter gets the previous filter's output. The flag blocks
    // re-entry while the rewritten text is put back.
    connect(_edit, &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (_filtering)
            return;
        QString kept = typed;
        for (const FiltroTexto& f : _filters)
            kept = f(kept);
        if (kept != typed) {
            _filtering = true;
            // The cursor is clamped to the new length: typed "12a" with the cursor at 3, kept as
            // "12", puts the cursor at 2.
            const int cursor = qMin<int>(_edit->cursorPosition(), kept.size());
            _edit->setText(kept);
            _edit->setCursorPosition(cursor);
            _filtering = false;
        }
        // `edited` always carries the filtered text, even when no filter changed it.
        emit edited(kept);
    });
    // Fires for programmatic `setText` as well as typing. `revisar` runs first so `refresh` sees
    // the new problem message.
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
        revisar();
        refresh();
        emit textChanged(t);
    });
    // Outline colours are read at paint time, so a theme change only needs a repaint.
    connect(&Theme::instance(), &Theme::changed, this, [this] { _box->update(); });
    refresh();
}

QString TextField::text() const {
    return _edit->text();
}
void TextField::setText(const QString& text) {
    _edit->setText(text);
}

void TextField::setLabel(const QString& label) {
    _label = label;
    _edit->setAccessibleName(label);
    _box->update();
}

void TextField::setHint(const QString& hint) {
    _hint = hint;
    refresh();
}

void TextField::setPrefix(const QString& prefix) {
    // An absent prefix label is not created just to hold an empty text; an existing one is
    // emptied, and `refresh` then hides it.
    if (_prefix || !prefix.isEmpty())
        afijo(_prefix, 0)->setText(prefix);
    refresh();
}

void TextField::setSuffix(const QString& suffix) {
    if (_suffix || !suffix.isEmpty())
        afijo(_suffix, 1)->setText(suffix);
    refresh();
}

// `parte` is the member pointer itself, so the new label is stored in it. `trasEditor` 0 places it
// before the editor and 1 after it. It starts hidden until `refresh` decides.
QLabel* TextField::afijo(QLabel*& parte, int trasEditor) {
    if (!parte) {
        parte = new QLabel(_box);
        parte->setProperty("fieldPart", QStringLiteral("affix"));
        parte->setTextFormat(Qt::PlainText);
        parte->hide();
        // The constructor installed a QHBoxLayout on `_box`, which makes this cast valid.
        auto* row = static_cast<QHBoxLayout*>(_box->layout());
        row->insertWidget(row->indexOf(_edit) + trasEditor, parte);
    }
    return parte;
}

// A later call only swaps the glyph. The first call puts the icon at row index 0 and a gap at 1,
// and narrows the left margin from `kSide` to `kIconSide`; `paintBox` moves the resting label to
// match.
void TextField::setLeadingIcon(char16_t glyph) {
    if (_leading) {
        _leading->setGlyph(glyph);
        return;
    }
    auto* row = static_cast<QHBoxLayout*>(_box->layout());
    _leading = new IconView(glyph, kIconPx, &ColorRoles::onSurfaceVariant, _box);
    _leading->setObjectName(QStringLiteral("leadingIcon"));
    // Clicks pass through the icon to the box, whose filter then focuses the editor.
    _leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->insertWidget(0, _leading, 0, Qt::AlignVCenter);
    row->insertSpacing(1, kIconGap);
    QMargins m = row->contentsMargins();
    m.setLeft(kIconSide);
    row->setContentsMargins(m);
    _box->update();
}

void TextField::setLarge(bool large) {
    // An empty value clears the `large` match. Only existing parts are repolished, because the
    // labels made later are polished when they are created.
    setProperty("fieldSize", large ? QStringLiteral("large") : QString());
    for (QWidget* part :
         {static_cast<QWidget*>(_edit), static_cast<QWidget*>(_prefix), static_cast<QWidget*>(_suffix)})
        if (part)
            repolish(part);
    updateGeometry();
}

void TextField::setSupportText(const QString& text) {
    _supportText = text;
    refresh();
}

void TextField::setErrorText(const QString& text) {
    _error = text;
    refresh();
}

void TextField::setLongitudMaxima(int maximo) {
    _maximo = maximo;
    revisar();
    refresh();
}

QString TextField::problemaDe(const QString& text) const {
    if (text.size() <= _maximo)
        return {};
    return QStringLiteral("El texto es demasiado largo: escriba hasta %1 caracteres (tiene %2).")
        .arg(agrupadoMiles(_maximo), agrupadoMiles(text.size()));
}

void TextField::revisar() {
    const QString p = problemaDe(_edit->text());
    // An unchanged message means no refresh and no signal, so `validezCambio` fires only when
    // validity flips.
    if (p == _problema)
        return;
    const bool antes = _problema.isEmpty();
    _problema = p;
    refresh();
    if (antes != _problema.isEmpty()) {
        emit validezCambio(_problema.isEmpty());
        // The dialog around the field, if any, holds its actions while a field is invalid.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* panel = qobject_cast<ModalPanel*>(w)) {
                panel->revisarCampos();
                break;
            }
    }
}

void TextField::setAlignment(Qt::Alignment alignment) {
    _edit->setAlignment(alignment);
}
void TextField::setFilters(std::vector<FiltroTexto> filters) {
    _filters = std::move(filters);
}
void TextField::focusEdit() {
    _edit->setFocus(Qt::OtherFocusReason);
}

// The width hint is fixed at 200. Only the height varies, by the support line's height plus
// `Space::xs`.
QSize TextField::sizeHint() const {
    int support = 0;
    if (_support && _support->isVisibleTo(this)) {
        // The line wraps at the field's own width once it has one: a label's own hint wraps it at
        // a width of its choosing, often narrower, and the field would stand taller than its lines.
        const int alto = testAttribute(Qt::WA_Resized) ? _support->heightForWidth(width()) : -1;
        support = (alto > 0 ? alto : _support->sizeHint().height()) + Space::xs;
    }
    return {200, kBoxHeight + support};
}

void TextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can rewrap the support line and change the field's height, so only width changes
    // ask for a new layout.
    if (_support && _support->isVisibleTo(this) && event->size().width() != event->oldSize().width())
        updateGeometry();
}

// The field may shrink to 64 px wide but never below its hinted height.
QSize TextField::minimumSizeHint() const {
    return {64, sizeHint().height()};
}

// The label floats while the editor has focus or holds text; prefix, suffix and hint follow the
// same test.
bool TextField::floated() const {
    return _edit->hasFocus() || !_edit->text().isEmpty();
}

void TextField::refresh() {
    // Snapshots of size and line are taken before any change, so the end of the method can tell
    // whether layout work is needed.
    const QSize antes = sizeHint();
    const QString lineaAntes = _support ? _support->text() : QString();
    const bool up = floated();
    // Affixes show only beside a floated label, and never when their text is empty.
    if (_prefix)
        _prefix->setVisible(up && !_prefix->text().isEmpty());
    if (_suffix)
        _suffix->setVisible(up && !_suffix->text().isEmpty());
    // The hint shows only when the label has floated away or there is no label, so the two texts
    // never overlap.
    _edit->setPlaceholderText(up || _label.isEmpty() ? _hint : QString());
    // The field's own refusal comes first: the screen's message assumes a text the field can take.
    const QString error = _problema.isEmpty() ? _error : _problema;
    const QString hasError = error.isEmpty() ? QStringLiteral("false") : QStringLiteral("true");
    if (property("hasError").toString() != hasError) {
        setProperty("hasError", hasError);
        if (_support)
            repolish(_support);
    }
    const QString line = error.isEmpty() ? _supportText : error;
    // The support label is created on the first non-empty line and appended under the box; after
    // that it is only hidden.
    if (!_support && !line.isEmpty()) {
        _support = new QLabel(this);
        _support->setProperty("fieldPart", QStringLiteral("support"));
        _support->setTextFormat(Qt::PlainText);
        _support->setWordWrap(true);
        _support->setContentsMargins(kSide, 0, kSide, 0);
        static_cast<QVBoxLayout*>(layout())->addWidget(_support);
    }
    if (_support) {
        _support->setText(line);
        _support->setVisible(!line.isEmpty());
    }
    // Only a change of size or of the support line (which may wrap) is the layout's business: a
    // needless request, as on every focus change, lays the page out again after its first frame
    // and paints it twice.
    if (sizeHint() != antes || (_support ? _support->text() : QString()) != lineaAntes)
        updateGeometry();
    _box->update();
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    // Focus changes float or settle the label and toggle the affixes and hint.
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refresh();
    if (watched == _box && event->type() == QEvent::MouseButtonPress)
        focusEdit();
    // Repainted so the outline and label take the disabled colours.
    if (watched == _edit && event->type() == QEvent::EnabledChange)
        _box->update();
    return QWidget::eventFilter(watched, event);
}

void TextField::setSoloLectura(bool soloLectura) {
    // Setting the same state does nothing, not even a repaint.
    if (soloLectura == _edit->isReadOnly())
        return;
    _edit->setReadOnly(soloLectura);
    _box->setCursor(soloLectura ? Qt::ArrowCursor : Qt::IBeamCursor);
    _box->update();
}

bool TextField::soloLectura() const {
    return _edit->isReadOnly();
}

void TextField::paintBox(QWidget* box) {
    QPainter p(box);
    const bool error = !_error.isEmpty() || !_problema.isEmpty();
    // A disabled field gets no tint; `pintarContorno` greys it out instead.
    const bool lectura = _edit->isReadOnly() && isEnabled();
    if (lectura) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // A state layer of the text colour, as over a pressed surface: darker than any container.
        QColor capa = Theme::color(&ColorRoles::onSurface);
        capa.setAlphaF(0.08f);
        p.setBrush(capa);
        // The tint is inset 1 px and starts at the outline's top, half the floated label height
        // below the box top.
        p.drawRoundedRect(QRectF(box->rect()).adjusted(1, 1 + kFloatPx / 2.0, -1, -1), kRadius, kRadius);
    }
    // At rest the label stands where the text will be, after a leading icon.
    const int left = _leading ? kIconSide + kIconPx + kIconGap : kSide;
    // With a leading icon the resting label starts at `kIconSide + kIconPx + kIconGap`, where the
    // editor text starts; otherwise at `kSide`.
    const QRect rest(left, kFloatPx / 2, box->width() - left - kSide, box->height() - kFloatPx / 2);
    // A read-only field never takes the focus colour or the thicker stroke.
    pintarContorno(p, box->rect(), _label, floated(), _edit->hasFocus() && !lectura, error, isEnabled(),
                   rest);
}

// Colour priority is error, then focus, then the plain outline, and a disabled field overrides all
// three.
void pintarContorno(QPainter& p, const QRect& caja, const QString& etiqueta, bool flotante, bool foco,
                    bool error, bool habilitado, const QRect& reposo) {
    const ColorRoles& c = Theme::colors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = error ? c.error : foco ? c.primary : c.outline;
    QColor labelColor = error ? c.error : foco ? c.primary : c.onSurfaceVariant;
    if (!habilitado) {
        border = c.onSurface;
        border.setAlphaF(0.12f);
        labelColor = c.onSurface;
        labelColor.setAlphaF(0.38f);
    }
    // The stroke is 2 px when focused or in error. The rect is inset by half of it so it stays
    // inside: w = 2 insets 1 px, and the top by 1 + 6 = 7.
    const qreal w = foco || error ? 2.0 : 1.0;
    const QRectF r = QRectF(caja).adjusted(w / 2, w / 2 + kFloatPx / 2.0, -w / 2, -w / 2);

    QFont labelFont = Theme::textFont(flotante ? kFloatPx : kRestPx);
    const QFontMetrics fm(labelFont);
    const int labelW = etiqueta.isEmpty() ? 0 : fm.horizontalAdvance(etiqueta);
    const int x = caja.left() + kSide;

    QPainterPath outline;
    outline.addRoundedRect(r, kRadius, kRadius);
    p.save();
    // The notch cuts a band labelW + 8 wide and 14 high out of the clip, so the top stroke breaks
    // 4 px on each side of the floated label.
    if (flotante && labelW > 0) {
        // Leave a notch in the top edge for the floating label.
        QRegion clip(caja);
        clip -= QRegion(QRect(x - 4, caja.top(), labelW + 8, kFloatPx + 2));
        p.setClipRegion(clip);
    }
    p.setPen(QPen(border, w));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();

    if (!etiqueta.isEmpty()) {
        p.setFont(labelFont);
        p.setPen(labelColor);
        if (flotante) {
            p.drawText(QRect(x, caja.top(), labelW + 2, kFloatPx + 2), Qt::AlignLeft | Qt::AlignVCenter,
                       etiqueta);
        } else {
            // The caller's resting rect wins. Without one, the label rests in the outline inset by
            // `kSide` and is elided on the right to fit.
            const QRect rest = reposo.isNull() ? r.toRect().adjusted(kSide, 0, -kSide, 0) : reposo;
            p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(etiqueta, Qt::ElideRight, rest.width()));
        }
    }
    p.restore();
}

// The notes field paints its own outline, so its editor is bare and placed by the layout margins.
CampoNotas::CampoNotas(const QString& etiqueta, int lineas, QWidget* parent)
    : QWidget(parent), _etiqueta(etiqueta) {
    setProperty("kitRole", QStringLiteral("campoNotas"));
    _editor = new QPlainTextEdit(this);
    _editor->setFrameShape(QFrame::NoFrame);
    // Tab moves focus out instead of inserting a tab character.
    _editor->setTabChangesFocus(true);
    _editor->setAccessibleName(etiqueta);
    // The text starts where a text field's does, not a document margin further in.
    _editor->document()->setDocumentMargin(0);
    _editor->installEventFilter(this);
    auto* col = new QVBoxLayout(this);
    // The first line sits where a one-line field's text sits; the box ends a line's gap below the last.
    col->setContentsMargins(kSide, kFloatPx / 2 + Space::m, Space::xs, Space::m);
    col->addWidget(_editor);
    const int linea = QFontMetrics(Theme::textFont(kRestPx)).lineSpacing();
    // The height holds exactly `lineas` lines: 6 px of label room, `Space::m` above and below, and
    // one line spacing per line.
    setFixedHeight(kFloatPx / 2 + 2 * Space::m + lineas * linea);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(_editor);
    setCursor(Qt::IBeamCursor);
    // Emptiness decides whether the label floats, so each text change repaints.
    connect(_editor, &QPlainTextEdit::textChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

bool CampoNotas::flotante() const {
    return _editor->hasFocus() || !_editor->document()->isEmpty();
}

bool CampoNotas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut ||
                               event->type() == QEvent::EnabledChange))
        update();
    return QWidget::eventFilter(watched, event);
}

void CampoNotas::mousePressEvent(QMouseEvent* event) {
    // A click on the frame around the editor focuses it, as a click on a TextField's box does.
    _editor->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void CampoNotas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect primera(kSide, kFloatPx / 2 + Space::m, width() - 2 * kSide,
                        QFontMetrics(Theme::textFont(kRestPx)).lineSpacing());
    // Error is always false: notes have no validity check.
    pintarContorno(p, rect(), _etiqueta, flotante(), _editor->hasFocus(), false, isEnabled(), primera);
}

bool camposValidos(const QWidget* ambito) {
    return problemaDeCampos(ambito).isEmpty();
}

// A null scope counts as valid. The first invalid field in `findChildren` order wins, and fields
// hidden relative to the scope are skipped.
QString problemaDeCampos(const QWidget* ambito) {
    if (!ambito)
        return {};
    for (const TextField* f : ambito->findChildren<TextField*>())
        if (!f->valido() && f->isVisibleTo(ambito))
            return f->problema();
    return {};
}

// Only fields existing now are connected. With `ambito` as context, each connection ends when the
// scope is destroyed.
void alCambiarValidez(QWidget* ambito, const std::function<void()>& revisar) {
    for (TextField* f : ambito->findChildren<TextField*>())
        QObject::connect(f, &TextField::validezCambio, ambito, [revisar] { revisar(); });
}

} // namespace tamarel
