/*
 * Three digit boxes that check a date as it is typed, and the dialogs and the date button built on
 * them. Typing in a box fires `cambio`, which moves the focus to the next box once the box is full
 * and then emits `changed` with the result of `revisar`: the date, or nothing, with an error shown
 * under the boxes. `poner` writes a date with `_poniendo` raised, so that its own text changes
 * neither report a change nor move the focus. `pedirFecha` keeps the boxes and a month calendar in
 * step through one shared selection, which is what its Aceptar button returns. `pedirPeriodo`
 * joins two sets of boxes and returns their dates only when they are in order. `FechaCampo` opens
 * `pedirFecha` on a click.
 */
#include "ui/kit/fecha_cajas.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/kit/format.h"
#include "ui/kit/hoy.h"
#include "ui/kit/icons.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

namespace tamarel {

namespace {

// Keeps the ASCII digits and cuts the result to `n`: with n = 2, "1a2b3" becomes "12".
FiltroTexto soloDigitos(int n) {
    return [n](const QString& t) {
        QString out;
        for (QChar c : t)
            if (c >= u'0' && c <= u'9')
                out += c;
        return out.left(n);
    };
}

// The filter and the maximum length both cap the box at `n` digits; the filter also strips
// anything that is not a digit, such as pasted text.
TextField* caja(const QString& label, const QString& hint, int n, QWidget* parent) {
    auto* f = new TextField(label, parent);
    f->setHint(hint);
    f->setAlignment(Qt::AlignCenter);
    f->setFilters({soloDigitos(n)});
    f->edit()->setMaxLength(n);
    f->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    return f;
}

// Pads to two digits: 5 gives "05".
QString dosCifras(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// An empty box fails `toInt`, so it reads as no value rather than 0.
std::optional<int> leer(const QString& t) {
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// Weekends in the ordinary text colour, the header muted, and the month arrows from the icon font.
void estiloCalendario(QCalendarWidget* cal) {
    const ColorRoles& c = Theme::colors();
    QTextCharFormat dia;
    dia.setForeground(c.onSurface);
    cal->setWeekdayTextFormat(Qt::Saturday, dia);
    cal->setWeekdayTextFormat(Qt::Sunday, dia);
    QTextCharFormat cabecera;
    cabecera.setForeground(c.onSurfaceVariant);
    cabecera.setBackground(Qt::transparent);
    cal->setHeaderTextFormat(cabecera);
    if (auto* prev = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        prev->setIcon(glyphIcon(Glyph::chevronLeft, &ColorRoles::onSurfaceVariant));
    if (auto* next = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(glyphIcon(Glyph::chevronRight, &ColorRoles::onSurfaceVariant));
}

// Days outside the allowed range look disabled: only the days of the shown page (six weeks around
// the month) carry a format, renewed when the page, the range or the scheme changes.
void apagarFueraDeRango(QCalendarWidget* cal) {
    // A null date clears every date format, so the greyed days of the last page or range do not
    // stay behind.
    cal->setDateTextFormat(QDate(), QTextCharFormat());
    QColor apagado = Theme::colors().onSurface;
    apagado.setAlphaF(0.38f);
    QTextCharFormat fuera;
    fuera.setForeground(apagado);
    const QDate primero(cal->yearShown(), cal->monthShown(), 1);
    // For March 2024 the loop runs from 16 Feb to 15 Apr, which covers the leading and trailing
    // days that the six-week grid shows.
    const QDate ultimo = primero.addMonths(1).addDays(14);
    for (QDate d = primero.addDays(-14); d <= ultimo; d = d.addDays(1))
        if (d < cal->minimumDate() || d > cal->maximumDate())
            cal->setDateTextFormat(d, fuera);
}

} // namespace

// No zero padding: 5 March 2024 gives "5/3/2024".
QString fechaCortaNumerica(const QDate& fecha) {
    return QStringLiteral("%1/%2/%3").arg(fecha.day()).arg(fecha.month()).arg(fecha.year());
}

FechaCajas::FechaCajas(std::optional<QDate> fechaInicial, QDate minima, QDate maxima, QWidget* parent)
    : QWidget(parent), _minima(minima), _maxima(maxima) {
    setObjectName(QStringLiteral("fechaCajas"));
    auto* col = makeColumn(this, Space::xs);
    auto* row = makeRow(Space::s);
    _dia = caja(QStringLiteral("Día"), QStringLiteral("dd"), 2, this);
    _dia->setObjectName(QStringLiteral("dia"));
    _mes = caja(QStringLiteral("Mes"), QStringLiteral("mm"), 2, this);
    _mes->setObjectName(QStringLiteral("mes"));
    _anio = caja(QStringLiteral("Año"), QStringLiteral("aaaa"), 4, this);
    _anio->setObjectName(QStringLiteral("anio"));
    // The stretches 2, 2 and 3 make the year box wider than the day and month boxes.
    row->addWidget(_dia, 2);
    row->addWidget(makeLabel(QStringLiteral("/"), TextStyle::Separator, Tone::Muted, this));
    row->addWidget(_mes, 2);
    row->addWidget(makeLabel(QStringLiteral("/"), TextStyle::Separator, Tone::Muted, this));
    row->addWidget(_anio, 3);
    col->addLayout(row);
    _errorLabel = makeLabel(QString(), TextStyle::Note, Tone::Error, this);
    _errorLabel->setObjectName(QStringLiteral("fechaError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setVisible(false);
    col->addWidget(_errorLabel);

    // An invalid or absent initial date leaves the boxes empty. The connections are made after
    // this call, so filling the boxes here reports nothing.
    if (fechaInicial && fechaInicial->isValid())
        poner(*fechaInicial);

    connect(_dia, &TextField::textChanged, this, [this] { cambio(_dia, 2, _mes); });
    connect(_mes, &TextField::textChanged, this, [this] { cambio(_mes, 2, _anio); });
    // The year box has no next box, so filling it never moves the focus.
    connect(_anio, &TextField::textChanged, this, [this] { cambio(_anio, 4, nullptr); });
    for (TextField* box : {_dia, _mes, _anio})
        box->edit()->installEventFilter(this);
    // The keyboard's "next": Enter in a box moves on, it never accepts the dialog.
    connect(_dia->edit(), &QLineEdit::returnPressed, this, [this] { _mes->focusEdit(); });
    connect(_mes->edit(), &QLineEdit::returnPressed, this, [this] { _anio->focusEdit(); });
}

bool FechaCajas::eventFilter(QObject* watched, QEvent* event) {
    // A box that the program focuses (the dialog opening, the move to the next box) selects its
    // digits, so that what is typed replaces them instead of being refused by the box's length.
    // A click keeps its caret; Tab selects by itself.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::OtherFocusReason)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            edit->selectAll();
    return QWidget::eventFilter(watched, event);
}

// `_poniendo` makes `cambio` return at once for these three writes, so no `changed` is emitted and
// the focus does not jump. The year is written without padding.
void FechaCajas::poner(const QDate& fecha) {
    _poniendo = true;
    _dia->setText(dosCifras(fecha.day()));
    _mes->setText(dosCifras(fecha.month()));
    _anio->setText(QString::number(fecha.year()));
    _poniendo = false;
    setError(QString());
}

void FechaCajas::cambio(TextField* box, int n, TextField* next) {
    if (_poniendo)
        return;
    // Only a full box that has the focus moves on. Typing "12" in the day box jumps to the month
    // box, while text set by the program does not.
    if (next && box->text().size() == n && box->edit()->hasFocus())
        next->focusEdit();
    // Emitted on every edit, with nothing while the date is incomplete or wrong, so listeners can
    // disable what depends on it.
    emit changed(revisar());
}

// Empty or partly typed boxes, or a year of fewer than four digits, give nothing without a
// message. Only a complete date that is impossible or out of range shows an error.
std::optional<QDate> FechaCajas::revisar() {
    setError(QString());
    const auto d = leer(_dia->text());
    const auto m = leer(_mes->text());
    const auto y = leer(_anio->text());
    if (!d || !m || !y || _anio->text().size() != 4)
        return std::nullopt;
    const QDate fecha(*y, *m, *d);
    // A day or month that Qt refuses, such as 31/04 or day 0, makes the date invalid and gets the
    // "no existe" message.
    if (*m < 1 || *m > 12 || !fecha.isValid() || fecha.day() != *d || fecha.month() != *m) {
        setError(QStringLiteral("Esa fecha no existe."));
        return std::nullopt;
    }
    // The maximum is checked before the minimum, so when both are violated the message names the
    // maximum.
    if (fecha > _maxima) {
        setError(QStringLiteral("No puede ser después del ") + fechaCortaNumerica(_maxima) +
                 QStringLiteral("."));
        return std::nullopt;
    }
    if (fecha < _minima) {
        setError(QStringLiteral("No puede ser antes del ") + fechaCortaNumerica(_minima) +
                 QStringLiteral("."));
        return std::nullopt;
    }
    return fecha;
}

// An empty error hides the label, so it takes no space.
void FechaCajas::setError(const QString& error) {
    _error = error;
    _errorLabel->setText(error);
    _errorLabel->setVisible(!error.isEmpty());
}

QCoro::Task<std::optional<QString>> pedirFecha(QWidget* context, QString primera, QString inicial,
                                               QString ultima, QString titulo) {
    const QDate min = fechaDeIso(primera);
    const QDate max = fechaDeIso(ultima);
    const QDate start = fechaDeIso(inicial);
    auto* d = new Dialog(titulo);
    d->setObjectName(QStringLiteral("pedirFecha"));
    d->setContentWidth(360);
    d->setScrollable(true);
    QLabel* intro = makeLabel(QStringLiteral("Escriba la fecha o tóquela en el calendario."),
                              TextStyle::BodyMedium, Tone::Muted);
    intro->setWordWrap(true);
    d->content()->addWidget(intro);
    // The boxes get the start date even when it lies outside the range; they show no error for it
    // until the user edits them.
    auto* cajas = new FechaCajas(start.isValid() ? std::optional<QDate>(start) : std::nullopt, min, max);
    d->content()->addWidget(cajas);
    auto* cal = new QCalendarWidget;
    cal->setObjectName(QStringLiteral("calendario"));
    cal->setMinimumDate(min);
    cal->setMaximumDate(max);
    cal->setGridVisible(false);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    cal->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    cal->setFirstDayOfWeek(Qt::Monday);
    if (start.isValid())
        cal->setSelectedDate(start);
    estiloCalendario(cal);
    // Called once now, then again on each page change and theme change, since the formats cover
    // only the days of the shown page.
    apagarFueraDeRango(cal);
    QObject::connect(&Theme::instance(), &Theme::changed, cal, [cal] {
        estiloCalendario(cal);
        apagarFueraDeRango(cal);
    });
    QObject::connect(cal, &QCalendarWidget::currentPageChanged, cal, [cal] { apagarFueraDeRango(cal); });
    d->content()->addWidget(cal);
    d->setInitialFocus(cajas->dia()->edit());
    d->addCancel();
    // The selection starts as the initial date, when it is one the dialog may return.
    auto seleccion = std::make_shared<std::optional<QDate>>();
    if (start.isValid() && start >= min && start <= max)
        *seleccion = start;
    QPushButton* aceptar = d->addAction(QStringLiteral("Aceptar"), ButtonVariant::Filled, [d, seleccion] {
        if (*seleccion)
            d->accept(isoDeFecha(**seleccion));
    });
    aceptar->setEnabled(seleccion->has_value());
    // When the boxes hold no valid date, the calendar goes back to the start date rather than
    // keeping the last valid one.
    QObject::connect(cajas, &FechaCajas::changed, d, [=](std::optional<QDate> f) {
        *seleccion = f;
        aceptar->setEnabled(f.has_value());
        if (f)
            cal->setSelectedDate(*f);
        else if (start.isValid())
            cal->setSelectedDate(start);
    });
    // Dates outside the range are ignored. Because `poner` emits no `changed`, the selection and
    // the Aceptar button are updated here directly.
    auto tocado = [=](QDate f) {
        if (f < min || f > max)
            return;
        cajas->poner(f);
        *seleccion = f;
        aceptar->setEnabled(true);
    };
    QObject::connect(cal, &QCalendarWidget::clicked, d, tocado);
    // Enter on a day picks it like a tap; it never accepts the dialog.
    QObject::connect(cal, &QCalendarWidget::activated, d, tocado);
    // The dialog's accepted value is read as a QString; a cancelled dialog gives nothing.
    co_return resultAs<QString>(co_await showModal(context, d));
}

QCoro::Task<std::optional<std::pair<QString, QString>>> pedirPeriodo(QWidget* context, QString desde,
                                                                     QString primera, QString hasta,
                                                                     QString ultima, QString titulo) {
    const QDate min = fechaDeIso(primera);
    const QDate max = fechaDeIso(ultima);
    auto* d = new Dialog(titulo);
    d->setObjectName(QStringLiteral("pedirPeriodo"));
    d->setContentWidth(360);
    struct Estado {
        std::optional<QDate> desde;
        std::optional<QDate> hasta;
    };
    // Shared by the Aceptar action and both boxes' handlers. Initial dates are taken when valid.
    auto estado = std::make_shared<Estado>();
    const QDate d0 = fechaDeIso(desde);
    const QDate h0 = fechaDeIso(hasta);
    if (d0.isValid())
        estado->desde = d0;
    if (h0.isValid())
        estado->hasta = h0;

    QLabel* desdeLabel = makeLabel(QStringLiteral("Desde"), TextStyle::TitleSmall);
    d->content()->addWidget(desdeLabel);
    auto* cajasDesde = new FechaCajas(estado->desde, min, max);
    cajasDesde->setObjectName(QStringLiteral("desde"));
    d->content()->addWidget(cajasDesde);
    d->content()->addWidget(makeLabel(QStringLiteral("Hasta"), TextStyle::TitleSmall));
    auto* cajasHasta = new FechaCajas(estado->hasta, min, max);
    cajasHasta->setObjectName(QStringLiteral("hasta"));
    d->content()->addWidget(cajasHasta);
    QLabel* error =
        makeLabel(QStringLiteral("\"Desde\" debe ser antes de \"Hasta\"."), TextStyle::Note, Tone::Error);
    error->setObjectName(QStringLiteral("periodoError"));
    error->setVisible(false);
    d->content()->addWidget(error);
    d->setInitialFocus(cajasDesde->dia()->edit());
    d->addCancel();
    QPushButton* aceptar = d->addAction(QStringLiteral("Aceptar"), ButtonVariant::Filled, [d, estado] {
        if (estado->desde && estado->hasta && *estado->desde <= *estado->hasta)
            d->accept(QStringList{isoDeFecha(*estado->desde), isoDeFecha(*estado->hasta)});
    });
    // The order error shows only when both dates are set and "Desde" is later. Equal dates are
    // accepted.
    auto refresh = [=] {
        const bool ambos = estado->desde && estado->hasta;
        error->setVisible(ambos && *estado->desde > *estado->hasta);
        aceptar->setEnabled(ambos && *estado->desde <= *estado->hasta);
    };
    refresh();
    QObject::connect(cajasDesde, &FechaCajas::changed, d, [=](std::optional<QDate> f) {
        estado->desde = f;
        refresh();
    });
    QObject::connect(cajasHasta, &FechaCajas::changed, d, [=](std::optional<QDate> f) {
        estado->hasta = f;
        refresh();
    });
    const auto r = resultAs<QStringList>(co_await showModal(context, d));
    // Anything other than a two-item list, including a cancelled dialog, gives nothing.
    if (!r || r->size() != 2)
        co_return std::nullopt;
    co_return std::make_pair(r->at(0), r->at(1));
}

FechaCampo::FechaCampo(const QString& fecha, const QString& etiqueta, QWidget* parent)
    : QPushButton(parent), _fecha(fecha), _etiqueta(etiqueta), _hoy(hoyBogota()) {
    setObjectName(QStringLiteral("fechaCampo"));
    setProperty("variant", QStringLiteral("field"));
    // Not auto-default, so the button does not become the default button of a dialog it sits in.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setIcon(glyphIcon(Glyph::calendar, &ColorRoles::onSurfaceVariant));
    setIconSize({20, 20});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [this] { elegir(); });
    refresh();
}

void FechaCampo::setFecha(const QString& fecha) {
    _fecha = fecha;
    refresh();
}

void FechaCampo::refresh() {
    // Compared as ISO text: the label reads "hoy" only when `_fecha` is exactly today's ISO date.
    const bool esHoy = _fecha == isoDeFecha(_hoy);
    setText(_etiqueta + QStringLiteral(": ") + (esHoy ? QStringLiteral("hoy") : fechaLarga(_fecha)));
}

QCoro::Task<> FechaCampo::elegir() {
    // The button may be destroyed while the dialog is open, so `self` is checked after the await
    // before `this` is touched.
    QPointer<FechaCampo> self(this);
    try {
        const auto elegida =
            co_await pedirFecha(this, QStringLiteral("2020-01-01"), _fecha, isoDeFecha(_hoy), _etiqueta);
        if (!self || !elegida)
            co_return;
        setFecha(*elegida);
        emit changed(*elegida);
    } catch (...) {
        if (self)
            showError(self, std::current_exception());
    }
}

} // namespace tamarel
