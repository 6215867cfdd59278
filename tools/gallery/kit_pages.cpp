// The kit's own pieces, with made-up data.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <stdexcept>

#include "errors.h"
#include "gallery.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/async_view.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/desglose.h"
#include "ui/kit/fecha_cajas.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/responsive_wrap.h"
#include "ui/kit/screen.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

using namespace tamarel;

namespace {

// Every kit page starts from this: a bare Screen with only the app bar's title set.
Screen* screenWithTitle(const QString& title) {
    auto* s = new Screen;
    s->appBar()->setTitle(title);
    return s;
}

// A screen under the overlays, so the dialogs have something to cover.
Screen* backdrop() {
    Screen* s = screenWithTitle(QStringLiteral("Caja del día"));
    auto* card = new Card;
    card->content()->addWidget(makeLabel(QStringLiteral("Cobros de hoy"), TextStyle::TitleMedium));
    card->content()->addWidget(makeLabel(pesos(385000), TextStyle::HeadlineSmall, Tone::Primary));
    s->body()->addWidget(card);
    // Three rows with the same 25,000 instalment, enough to fill the space under the dialogs.
    for (const char* name : {"María Fernanda Ríos", "Jorge Iván Castaño", "Luz Dary Montoya"}) {
        auto* row = new ListRow(QString::fromUtf8(name), QStringLiteral("Cuota 4 de 24 · ") + pesos(25000));
        row->setLeading(Glyph::person);
        row->setTrailingText(pesos(25000));
        s->body()->addWidget(row);
    }
    // The stretch keeps card and rows at the top rather than spread over the height.
    s->body()->addStretch(1);
    return s;
}

// Sample movements as id, tipo, signed monto and an optional reference: money in is positive,
// money out negative. They add up to 200,000 + 45,000 + 30,000 − 150,000 − 12,000 + 20,000 −
// 20,000 − 50,000 = 63,000.
std::vector<MovimientoDesglose> movimientosDeEjemplo() {
    // The cobro m6 and the anulacion m7 share reference p3 and net to zero, 20,000 − 20,000.
    return {
        {"m1", "base", 200000, std::nullopt}, {"m2", "cobro", 45000, "p1"},
        {"m3", "cobro", 30000, "p2"},         {"m4", "desembolso", -150000, std::nullopt},
        {"m5", "gasto", -12000, "g1"},        {"m6", "cobro", 20000, "p3"},
        {"m7", "anulacion", -20000, "p3"},    {"m8", "entrega", -50000, std::nullopt},
    };
}

} // namespace

TAMAREL_GALLERY_PAGE(kitComponentes, "kit-componentes", 480, 940) {
    Screen* s = screenWithTitle(QStringLiteral("Componentes"));
    // An empty callback: the action button is drawn but does nothing.
    s->appBar()->addAction(Glyph::refresh, QStringLiteral("Actualizar"), {});
    auto* badge = new Badge;
    badge->setCount(3);
    s->appBar()->addWidget(badge);
    s->appBar()->addAction(Glyph::sync, QStringLiteral("Sincronizar"), {});

    auto* card = new Card;
    card->content()->addWidget(makeLabel(QStringLiteral("Tarjeta"), TextStyle::TitleMedium));
    card->content()->addWidget(makeLabel(QStringLiteral("Agrupa contenido relacionado sobre la superficie."),
                                         TextStyle::BodyMedium, Tone::Muted));
    s->body()->addWidget(card);

    auto* buttons = makeRow(Space::s);
    buttons->addWidget(makeButton(QStringLiteral("Guardar")));
    buttons->addWidget(makeButton(QStringLiteral("Tonal"), ButtonVariant::Tonal));
    buttons->addWidget(makeButton(QStringLiteral("Borde"), ButtonVariant::Outlined));
    buttons->addWidget(makeButton(QStringLiteral("Texto"), ButtonVariant::Text));
    buttons->addStretch(1);
    s->body()->addLayout(buttons);
    auto* buttons2 = makeRow(Space::s);
    buttons2->addWidget(makeButton(Glyph::add, QStringLiteral("Nuevo cliente"), ButtonVariant::Filled));
    buttons2->addWidget(makeButton(QStringLiteral("Eliminar"), ButtonVariant::Danger));
    // A plain button disabled after creation, to show the inactive look.
    QPushButton* off = makeButton(QStringLiteral("Inactivo"));
    off->setEnabled(false);
    buttons2->addWidget(off);
    buttons2->addStretch(1);
    s->body()->addLayout(buttons2);

    auto* chips = makeRow(Space::s);
    for (const char* t : {"Hoy", "Atrasados", "Todos"}) {
        auto* chip = new Chip(QString::fromUtf8(t));
        // Only the Atrasados chip starts checked; the other two stay unchecked.
        chip->setChecked(QString::fromUtf8(t) == QLatin1String("Atrasados"));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    s->body()->addLayout(chips);

    auto* seg = new SegmentedChoice;
    seg->addOption(QStringLiteral("light"), QStringLiteral("Claro"));
    seg->addOption(QStringLiteral("dark"), QStringLiteral("Oscuro"));
    seg->addOption(QStringLiteral("system"), QStringLiteral("Sistema"));
    // Selects by key, dark, not by label.
    seg->setSelected(QStringLiteral("dark"));
    s->body()->addWidget(seg);

    auto* switchRow =
        new ListRow(QStringLiteral("Valores en miles"), QStringLiteral("Muestra $ 1,5 en lugar de $ 1.500"));
    auto* sw = new Switch;
    sw->setChecked(true);
    switchRow->setTrailing(sw);
    s->body()->addWidget(switchRow);
    // A second switch left off, for the unchecked look.
    auto* switchRow2 = new ListRow(QStringLiteral("Trabaja solo"));
    switchRow2->setTrailing(new Switch);
    s->body()->addWidget(switchRow2);

    auto* row = new ListRow(QStringLiteral("Carlos Andrés Pérez"),
                            QStringLiteral("Barrio Norte · 12 cuotas semanales"));
    row->setLeading(Glyph::person, &ColorRoles::primary);
    // A negative amount, formatted with its sign and drawn in the Error tone.
    row->setTrailingText(pesosConSigno(-18000), Tone::Error);
    row->setClickable(true);
    s->body()->addWidget(row);
    s->body()->addWidget(makeDivider());

    auto* section = new ExpandableSection(QStringLiteral("Movimientos del día"));
    section->content()->addWidget(makeLabel(QStringLiteral("Cobro · ") + pesos(25000)));
    section->content()->addWidget(makeLabel(QStringLiteral("Gasto · ") + pesos(8000)));
    // The first section is opened; the second is left as constructed, with nothing in it.
    section->setExpanded(true);
    s->body()->addWidget(section);
    auto* section2 = new ExpandableSection(QStringLiteral("Detalle de la cuota"));
    s->body()->addWidget(section2);

    auto* spinRow = makeRow(Space::l);
    spinRow->addWidget(new Spinner(40));
    spinRow->addWidget(new Spinner(24));
    auto* neutral = new Badge(QStringLiteral("Sincronizado"), true);
    spinRow->addWidget(neutral);
    spinRow->addStretch(1);
    s->body()->addLayout(spinRow);
    s->body()->addStretch(1);
    navegadorKey->open(s);
}

TAMAREL_GALLERY_PAGE(kitCampos, "kit-campos", 480, 960) {
    Screen* s = screenWithTitle(QStringLiteral("Campos"));
    // Two PesosFields in contrasting states: one left empty, one given 25,000 through setMonto.
    auto* vacio = new PesosField(QStringLiteral("Monto del préstamo"));
    s->body()->addWidget(vacio);
    auto* lleno = new PesosField(QStringLiteral("Valor de la cuota"));
    lleno->setMonto(25000);
    s->body()->addWidget(lleno);
    auto* conError = new TextField(QStringLiteral("Nombre del cliente"));
    // One letter, under the three the error text asks for; the error is set directly, not produced
    // by validation here.
    conError->setText(QStringLiteral("J"));
    conError->setErrorText(QStringLiteral("Escriba al menos 3 letras."));
    s->body()->addWidget(conError);
    auto* ayuda = new TextField(QStringLiteral("Teléfono"));
    ayuda->setSupportText(QStringLiteral("Diez cifras, sin espacios."));
    s->body()->addWidget(ayuda);
    auto* signo = new MontoConSigno(QStringLiteral("Diferencia"), true);
    signo->campo()->setMonto(5000);
    s->body()->addWidget(signo);
    s->body()->addWidget(new FechaCampo(QStringLiteral("2026-03-14"), QStringLiteral("Fecha del pago")));
    s->body()->addWidget(new FechaCampo(QStringLiteral("2024-03-05"), QStringLiteral("Fecha del préstamo")));
    QList<QWidget*> tiles;
    // The first pair fixes the list's element type, a pair of const char* and int; the braced
    // others convert to it.
    for (const auto& [t, v] : {std::pair{"Prestado", 1250000}, {"Cobrado", 380000}, {"Gastos", 42000}}) {
        auto* c = new Card(Card::Variant::Filled);
        c->content()->addWidget(makeLabel(QString::fromUtf8(t), TextStyle::LabelMedium, Tone::Muted));
        c->content()->addWidget(makeLabel(pesos(v), TextStyle::TitleMedium));
        tiles.append(c);
    }
    s->body()->addWidget(new ResponsiveWrap(tiles, 130));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Centro"), QStringLiteral("Barrio Norte")});
    auto* checks = makeRow(Space::l);
    // Stretch factor 1: the combo takes the row's spare width, while check box and radio keep
    // their own.
    checks->addWidget(combo, 1);
    auto* check = new QCheckBox(QStringLiteral("Sale de la caja"));
    check->setChecked(true);
    checks->addWidget(check);
    auto* radio = new QRadioButton(QStringLiteral("Dueño"));
    radio->setChecked(true);
    checks->addWidget(radio);
    s->body()->addLayout(checks);
    s->body()->addStretch(1);
    navegadorKey->open(s);
    // Focus goes to the empty amount field, so the picture shows a focused field next to filled
    // ones.
    vacio->focusEdit();
}

// Fields with a leading icon, a password, large figures, a screen's main action and a snack bar
// standing above it.
TAMAREL_GALLERY_PAGE(kitAccionPrincipal, "kit-accion-principal", 480, 640) {
    Screen* s = screenWithTitle(QStringLiteral("Acción principal"));
    auto* buscar = new TextField;
    buscar->setHint(QStringLiteral("Buscar cliente o barrio"));
    buscar->setLeadingIcon(Glyph::search);
    s->body()->addWidget(buscar);
    auto* usuario = new TextField(QStringLiteral("Usuario"));
    usuario->setLeadingIcon(Glyph::person);
    s->body()->addWidget(usuario);
    auto* clave = new TextField(QStringLiteral("Clave"));
    clave->setLeadingIcon(Glyph::lock);
    // Password echo mode hides the demo text set on the next line.
    clave->edit()->setEchoMode(QLineEdit::Password);
    clave->setText(QStringLiteral("demo1234"));
    s->body()->addWidget(clave);
    auto* monto = new PesosField(QStringLiteral("Monto"));
    // setLarge gives the big-figure version of the amount field.
    monto->setLarge(true);
    monto->setMonto(48000);
    s->body()->addWidget(monto);
    s->body()->addStretch(1);
    // The button's label carries the same 48,000 as the large field.
    QPushButton* registrar = makeButton(QStringLiteral("Registrar ") + pesos(48000));
    setButtonSize(registrar, ButtonSize::Large);
    s->body()->addWidget(registrar);
    // Added to the body and then handed to setBottomAction as the screen's main action.
    s->setBottomAction(registrar);
    navegadorKey->open(s);
    // The snack is raised after the screen is open, so it stands over it.
    showOk(window, QStringLiteral("Pago de ") + pesos(48000) + QStringLiteral(" registrado"));
}

TAMAREL_GALLERY_PAGE(kitCamposMiles, "kit-campos-miles", 480, 360) {
    // Turned on just for this page's build and turned off again at its end, so pages built later
    // in the same run start with it off.
    valoresEnMiles = true;
    Screen* s = screenWithTitle(QStringLiteral("Valores en miles"));
    auto* f = new PesosField(QStringLiteral("Monto"));
    f->setMonto(12345);
    s->body()->addWidget(f);
    // Each label prints the call beside its result, for 1,500 and −2,500.
    s->body()->addWidget(makeLabel(QStringLiteral("pesos(1500) = ") + pesos(1500)));
    s->body()->addWidget(makeLabel(QStringLiteral("pesos(-2500) = ") + pesos(-2500)));
    s->body()->addStretch(1);
    navegadorKey->open(s);
    valoresEnMiles = false;
}

TAMAREL_GALLERY_PAGE(kitAskText, "kit-dialogo-texto", 480, 640) {
    navegadorKey->open(backdrop());
    // askText is not awaited: the page returns with the dialog open over the backdrop.
    askText(window, QStringLiteral("Nombre (ej.: Centro, Barrio Norte)"), QStringLiteral("Nueva ruta"));
}

TAMAREL_GALLERY_PAGE(kitConfirmar, "kit-dialogo-confirmar", 480, 640) {
    navegadorKey->open(backdrop());
    // confirmar's title, body and button text, left open for the picture like the other dialogs.
    confirmar(
        window, QStringLiteral("¿Anular el pago?"),
        QStringLiteral("El pago de $ 25.000 del 5 mar se anulará y la cuota volverá a quedar pendiente."),
        QStringLiteral("Anular"));
}

TAMAREL_GALLERY_PAGE(kitHoja, "kit-hoja", 480, 640) {
    navegadorKey->open(backdrop());
    // A sheet built by hand: its two buttons have no handlers and are only drawn.
    auto* sheet = new BottomSheet;
    sheet->content()->addWidget(makeLabel(QStringLiteral("Registrar pago"), TextStyle::TitleLarge));
    sheet->content()->addWidget(
        makeLabel(QStringLiteral("María Fernanda Ríos · cuota 4 de 24"), TextStyle::BodyMedium, Tone::Muted));
    auto* campo = new PesosField(QStringLiteral("Monto recibido"));
    campo->setMonto(25000);
    sheet->content()->addWidget(campo);
    auto* row = makeRow(Space::s);
    row->addStretch(1);
    row->addWidget(makeButton(QStringLiteral("Cancelar"), ButtonVariant::Text));
    row->addWidget(makeButton(QStringLiteral("Registrar")));
    sheet->content()->addLayout(row);
    // Shown modally over the backdrop screen opened above.
    showModal(window, sheet);
}

TAMAREL_GALLERY_PAGE(kitSnackOk, "kit-snack", 480, 640) {
    navegadorKey->open(backdrop());
    showOk(window, QStringLiteral("Pago de $ 25.000 registrado."));
}

TAMAREL_GALLERY_PAGE(kitSnackError, "kit-snack-error", 480, 640) {
    navegadorKey->open(backdrop());
    // The snack's error is built from an OfflineException, not from a failed call.
    showError(window, OfflineException());
}

TAMAREL_GALLERY_PAGE(kitFecha, "kit-pedir-fecha", 480, 820) {
    navegadorKey->open(backdrop());
    // The same request as the error page below, left with its boxes as the dialog fills them.
    pedirFecha(window, QStringLiteral("2020-01-01"), QStringLiteral("2026-03-05"),
               QStringLiteral("2026-03-14"), QStringLiteral("Fecha del pago"));
}

TAMAREL_GALLERY_PAGE(kitFechaError, "kit-pedir-fecha-error", 480, 820) {
    navegadorKey->open(backdrop());
    pedirFecha(window, QStringLiteral("2020-01-01"), QStringLiteral("2026-03-05"),
               QStringLiteral("2026-03-14"), QStringLiteral("Fecha del pago"));
    // Types 31 / 02 / 2024 into the boxes: February 2024 has 29 days, so the date does not exist;
    // the if skips typing when no FechaCajas is found.
    if (auto* cajas = window->findChild<FechaCajas*>()) {
        cajas->dia()->setText(QStringLiteral("31"));
        cajas->mes()->setText(QStringLiteral("02"));
        cajas->anio()->setText(QStringLiteral("2024"));
    }
}

TAMAREL_GALLERY_PAGE(kitPeriodo, "kit-pedir-periodo", 480, 640) {
    navegadorKey->open(backdrop());
    pedirPeriodo(window, QStringLiteral("2026-03-10"), QStringLiteral("2024-01-01"),
                 QStringLiteral("2026-03-01"), QStringLiteral("2026-03-14"));
}

TAMAREL_GALLERY_PAGE(kitDesglose, "kit-desglose", 480, 520) {
    Screen* s = screenWithTitle(QStringLiteral("Mi caja"));
    auto* card = new Card;
    card->content()->addWidget(makeLabel(QStringLiteral("Hoy"), TextStyle::TitleMedium));
    const auto movs = movimientosDeEjemplo();
    // Breakdown from an opening of 80,000 and the sample movements; the expected figure, 163,000,
    // is passed in, not computed here.
    card->content()->addWidget(
        new DesgloseCaja(desgloseCaja(80000, movs), 163000, QStringLiteral("Debería tener ahora")));
    s->body()->addWidget(card);
    // A closing result of −5,000 drawn in the Error tone.
    s->body()->addWidget(makeLabel(resultadoCierre(-5000, true), TextStyle::BodyMedium, Tone::Error));
    s->body()->addStretch(1);
    navegadorKey->open(s);
}

// The kit's list with every kind of row: section headings, dividers, an avatar and an icon, a
// struck title, amounts in the colour of their sign, a pill, row actions and a line that wraps.
TAMAREL_GALLERY_PAGE(kitLista, "kit-lista", 480, 760) {
    Screen* s = screenWithTitle(QStringLiteral("Movimientos"));
    // Dividers are switched on for the whole list, between rows.
    auto* lista = new Lista;
    lista->setDivisores(true);
    auto* modelo = new ModeloLista(lista);
    // Heading entries: the third field, the one fila names actua, is false, and encabezado marks
    // the row as a heading.
    auto seccion = [](const QString& clave, const QString& titulo) {
        EntradaLista e{clave, {}, false, {}};
        e.fila.encabezado = true;
        e.fila.titulo = titulo;
        return e;
    };
    // Plain rows: the second line is added only when linea is not empty, and actua defaults to
    // true.
    auto fila = [](const QString& clave, const QString& titulo, const QString& linea, bool actua = true) {
        EntradaLista e{clave, {}, actua, {}};
        e.fila.titulo = titulo;
        if (!linea.isEmpty())
            e.fila.lineas = {{linea}};
        return e;
    };
    QVector<EntradaLista> filas;
    filas << seccion(QStringLiteral("s1"), QStringLiteral("Hoy"));
    EntradaLista cobro = fila(QStringLiteral("c1"), QStringLiteral("María Fernanda Ríos"),
                              QStringLiteral("Cuota 4 de 24 · 9:40"));
    // Avatar start with the initial M, and the amount signed and in the Primary tone.
    cobro.fila.inicio = FilaLista::Inicio::avatar;
    cobro.fila.inicial = QStringLiteral("M");
    cobro.fila.valor = pesosConSigno(25000);
    cobro.fila.tonoValor = Tone::Primary;
    cobro.fila.detalle = QStringLiteral("Saldo ") + pesos(175000);
    filas << cobro;
    EntradaLista gasto =
        fila(QStringLiteral("g1"), QStringLiteral("Gasolina"), QStringLiteral("Gasto · 11:15"));
    gasto.fila.inicio = FilaLista::Inicio::icono;
    gasto.fila.icono = Glyph::money;
    gasto.fila.valor = pesosConSigno(-12000);
    gasto.fila.tonoValor = Tone::Error;
    // accion and iconoAccion give the row its action, labelled Opciones del gasto, with the
    // moreVert glyph.
    gasto.fila.accion = QStringLiteral("Opciones del gasto");
    gasto.fila.iconoAccion = Glyph::moreVert;
    filas << gasto;
    EntradaLista anulado =
        fila(QStringLiteral("a1"), QStringLiteral("Pago anulado"), QStringLiteral("Cuota 3 de 24 · 8:05"));
    // Struck title, muted amount without sign, and an Anulado pill.
    anulado.fila.tituloTachado = true;
    anulado.fila.valor = pesos(25000);
    anulado.fila.tonoValor = Tone::Muted;
    anulado.fila.etiqueta = QStringLiteral("Anulado");
    filas << anulado;
    filas << seccion(QStringLiteral("s2"), QStringLiteral("Rechazados"));
    // Built with actua false and an empty second line, then given its own long line in the Error
    // tone.
    EntradaLista rechazo = fila(QStringLiteral("r1"), QStringLiteral("Pago de ") + pesos(30000), {}, false);
    rechazo.fila.inicio = FilaLista::Inicio::icono;
    rechazo.fila.icono = Glyph::error;
    rechazo.fila.rolIcono = &ColorRoles::error;
    rechazo.fila.lineas = {
        {QStringLiteral("Rechazado: el crédito ya fue cancelado en el servidor antes de este "
                        "pago; revise con el dueño antes de cobrarlo otra vez."),
         Tone::Error, true}};
    // A row action labelled Reintentar, with no action icon given, beside the wrapped error line.
    rechazo.fila.accion = QStringLiteral("Reintentar");
    filas << rechazo;
    EntradaLista espera =
        fila(QStringLiteral("e1"), QStringLiteral("gasto"), QStringLiteral("Esperando conexión"), false);
    espera.fila.inicio = FilaLista::Inicio::icono;
    espera.fila.icono = 0xe2c3;
    espera.fila.rolIcono = &ColorRoles::tertiary;
    filas << espera;
    // Rows go into the model before it is attached to the list.
    modelo->poner(filas);
    lista->setModel(modelo);
    s->body()->addWidget(lista, 1);
    navegadorKey->open(s);
}

TAMAREL_GALLERY_PAGE(kitCierre, "kit-cierre-caja", 520, 900) {
    navegadorKey->open(backdrop());
    // Sample breakdown from 80,000 with 163,000 expected; the first PesosField gets 158,000, which
    // is 5,000 under it.
    cierreCajaDialog(window, desgloseCaja(80000, movimientosDeEjemplo()), 163000);
    if (auto* campo = window->findChild<PesosField*>())
        campo->setText(QStringLiteral("158000"));
}

TAMAREL_GALLERY_PAGE(kitCierreNegativo, "kit-cierre-negativo", 520, 900) {
    navegadorKey->open(backdrop());
    // One disbursement from an empty box: 0 − 30,000 gives the expected −30,000, and the count
    // typed below is 0.
    cierreCajaDialog(window, desgloseCaja(0, {{"m1", "desembolso", -30000, std::nullopt}}), -30000,
                     QStringLiteral("Guardar el cierre nuevo"), QStringLiteral("Rehacer el cierre"));
    if (auto* campo = window->findChild<PesosField*>())
        campo->setText(QStringLiteral("0"));
}

TAMAREL_GALLERY_PAGE(kitCargaError, "kit-carga-error", 480, 480) {
    Screen* s = screenWithTitle(QStringLiteral("Clientes"));
    // The loader throws OfflineException on its first step, so the load never yields a value and
    // the builder, which would return a blank widget, is never given one.
    auto* view = new AsyncView<int>(
        []() -> QCoro::Task<int> {
            throw OfflineException();
            // Unreachable, but this co_return is what makes the lambda a coroutine returning
            // QCoro::Task.
            co_return 0;
        },
        [](QWidget*, const int&, auto) { return new QWidget; });
    s->body()->addWidget(view, 1);
    navegadorKey->open(s);
}

TAMAREL_GALLERY_PAGE(kitNavegacion, "kit-navegacion", 480, 420) {
    Screen* inicio = screenWithTitle(QStringLiteral("Cobros de hoy"));
    // The first screen is opened before the second, so the second is the one on top.
    navegadorKey->open(inicio);
    Screen* detalle = screenWithTitle(QStringLiteral("María Fernanda Ríos"));
    // Two app bar actions with empty callbacks, drawn only.
    detalle->appBar()->addAction(Glyph::edit, QStringLiteral("Editar"), {});
    detalle->appBar()->addAction(Glyph::moreVert, QStringLiteral("Más"), {});
    auto* logo = new QLabel;
    // The logo resource scaled to fit 88 by 88, keeping its proportions and smoothing.
    logo->setPixmap(QPixmap(QStringLiteral(":/assets/logo.png"))
                        .scaled(88, 88, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // An accessible name for the label, which shows only a picture.
    logo->setAccessibleName(QStringLiteral("Logo de Tamarel"));
    detalle->body()->addWidget(logo, 0, Qt::AlignHCenter);
    auto* row = new ListRow(QStringLiteral("Saldo"),
                            condiciones(QStringLiteral("weekly"), QStringLiteral("flat"), 12, 2000));
    row->setTrailingText(pesos(240000), Tone::Primary);
    detalle->body()->addWidget(row);
    detalle->body()->addStretch(1);
    navegadorKey->open(detalle);
}

// Choices: a segmented choice of one option and of two, and a chooser with its list open over the
// page (the list is a window of its own: its picture is laid where it opened).
TAMAREL_GALLERY_PAGE(kitElecciones, "kit-elecciones", 480, 480) {
    Screen* s = screenWithTitle(QStringLiteral("Elecciones"));
    auto* sola = new SegmentedChoice;
    sola->addOption(QStringLiteral("mensual"), QStringLiteral("Mensual"));
    // A choice with a single option, aligned left so it keeps its own width.
    s->body()->addWidget(sola, 0, Qt::AlignLeft);
    auto* dos = new SegmentedChoice;
    dos->addOption(QStringLiteral("mensual"), QStringLiteral("Mensual"));
    dos->addOption(QStringLiteral("quincenal"), QStringLiteral("Quincenal"));
    s->body()->addWidget(dos, 0, Qt::AlignLeft);
    auto* redondeo = new CampoOpciones(QStringLiteral("Redondear cuotas a"));
    for (const char* t : {"Sin redondeo", "$ 100", "$ 500", "$ 1.000"})
        redondeo->addItem(QString::fromUtf8(t));
    // Index 1 picks $ 100, the second of the four items.
    redondeo->setCurrentIndex(1);
    s->body()->addWidget(redondeo);
    s->body()->addStretch(1);
    navegadorKey->open(s);

    // Called last, once the screen is open and the chooser is laid out, so the list opens where
    // the chooser stands.
    gallery::fotoDeLista(redondeo, window);
}
