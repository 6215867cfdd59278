/*
 * Builds the team page of the owner console: its routes and, unless the account works alone, its
 * collectors, loaded together from `/usuarios` and `/rutas` through an AsyncView. `_construir`
 * moves the loaded `Datos` into the screen and builds rows that refer to records by index through
 * `_rutasFila` and `_usuariosFila`, which the menus and the chooser use to map a row back to its
 * record. Each action is a coroutine that returns at once while `_ocupado` is set. Most actions
 * open a `DialogoEnvio` through `dialogoEnviado` or `pedirTexto` and reload when the Desenlace
 * says the server may have changed; the direct ones mark the screen busy themselves.
 */
#include "ui/owner/equipo_screen.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "data/api/ruta_api.h"
#include "errors.h"
#include "services.h"
#include "ui/ancho_lectura.h"
#include "ui/editar_persona.h"
#include "ui/kit/campo_opciones.h"
#include "ui/kit/format.h"
#include "ui/kit/icons.h"
#include "ui/kit/lista.h"
#include "ui/kit/messages.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pagina_desplazable.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/text_field.h"
#include "ui/kit/tutorial.h"
#include "ui/kit/widgets.h"
#include "ui/owner/envio_dialogo.h"
#include "ui/owner/iconos_owner.h"
#include "ui/owner/owner_comun.h"

namespace tamarel {

using owner::comoTexto;
using owner::dialogoEnviado;
using owner::DialogoEnvio;
using owner::texto;

namespace {

using Json = EquipoScreen::Json;

// Size given to the delete icon in the route-deletion dialog.
constexpr int kIconoEliminar = 40;
// Minimum password length, checked by `pedirTexto` for passwords and by the new-collector dialog.
constexpr int kClaveMinima = 8;
// Glyph code points used as row and button icons.
constexpr char16_t kIconoRuta = 0xf184;
constexpr char16_t kIconoNuevaRuta = 0xef3b;
constexpr char16_t kIconoCaminante = 0xe536;

// The chooser's first option, and what a route without an active collector shows.
QString sinCobrador() {
    return QStringLiteral("Sin cobrador (usted)");
}

// False when there is no Services instance, so without a session the collectors section is built.
bool trabajaSolo() {
    Services* s = Services::instance();
    return s && s->trabajaSolo.value();
}

QLabel* parrafo(const QString& t, QWidget* parent, TextStyle style = TextStyle::BodyMedium,
                Tone tone = Tone::Normal) {
    auto* l = makeLabel(t, style, tone, parent);
    l->setWordWrap(true);
    return l;
}

// The note under a field; a wrapping label, so the dialog measures it at its own width.
QLabel* nota(const QString& t, QWidget* parent) {
    return parrafo(t, parent, TextStyle::BodySmall, Tone::Muted);
}

// A field a dialog cannot send without: what it needs, and what its line says while it lacks it.
struct CampoRequerido {
    TextField* campo;
    std::function<bool()> cumple;
    QString falta;
};

// Marks the field in the error colour, with its reason, while it lacks what it needs, from the
// moment the user has typed in it or left it; it clears as soon as it holds.
void marcarRequerido(const CampoRequerido& r, QObject* contexto) {
    // `tocado` is shared by the three connections: the error text appears only after the first
    // edit or focus-leave, and later text changes, setText included, update it without arming it.
    auto tocado = std::make_shared<bool>(false);
    auto marcar = [r, tocado] { r.campo->setErrorText(*tocado && !r.cumple() ? r.falta : QString()); };
    QObject::connect(r.campo, &TextField::edited, contexto, [tocado, marcar] {
        *tocado = true;
        marcar();
    });
    QObject::connect(r.campo->edit(), &QLineEdit::editingFinished, contexto, [tocado, marcar] {
        *tocado = true;
        marcar();
    });
    QObject::connect(r.campo, &TextField::textChanged, contexto, marcar);
}

// One request; its reply is kept when asked. Parameters by value: nothing dangles across the await.
QCoro::Task<> enviar(bool patch, QString path, Json body, std::shared_ptr<Json> respuesta = nullptr) {
    // Fails with ArgumentError when there is no session; `patch` picks PATCH or POST, and the
    // reply is written only after the request completes without throwing.
    Services* s = Services::instance();
    if (!s)
        throw ArgumentError("No hay sesión.");
    auto envio = patch ? s->api->patch(std::move(path), std::move(body))
                       : s->api->post(std::move(path), std::move(body));
    Json reply = co_await std::move(envio);
    if (respuesta)
        *respuesta = std::move(reply);
}

QString rutaDe(const Json& ruta) {
    return QStringLiteral("/rutas/") + codificarSegmento(comoTexto(ruta, "id"));
}
QString usuarioDe(const QString& id) {
    return QStringLiteral("/usuarios/") + codificarSegmento(id);
}

Json cuerpo(const char* key, Json valor) {
    Json b = Json::object();
    b[key] = std::move(valor);
    return b;
}

// A missing salary goes out as JSON null, which is how "Quitar sueldo" clears it; the frequency is
// sent in both cases.
Json cuerpoSueldo(std::optional<std::int64_t> sueldo, const QString& frecuencia) {
    Json b = Json::object();
    b["sueldo"] = sueldo ? Json(*sueldo) : Json(nullptr);
    b["sueldoFrecuencia"] = frecuencia.toStdString();
    return b;
}

// The role is fixed to cobrador; the caller passes name and user trimmed and the password
// untouched.
Json cuerpoAlta(const QString& nombre, const QString& usuario, const QString& clave) {
    Json b = Json::object();
    b["nombre"] = nombre.toStdString();
    b["usuario"] = usuario.toStdString();
    b["clave"] = clave.toStdString();
    b["rol"] = "cobrador";
    return b;
}

void ocultarClave(TextField* campo) {
    campo->edit()->setEchoMode(QLineEdit::Password);
    campo->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
}

// The salary-frequency selector: "Mensual" or "Quincenal", always one of them.
SegmentedChoice* frecuenciaSueldo(const QString& valor, QWidget* parent) {
    auto* f = new SegmentedChoice(parent);
    f->setObjectName(QStringLiteral("frecuenciaSueldo"));
    f->addOption(QStringLiteral("mensual"), QStringLiteral("Mensual"));
    f->addOption(QStringLiteral("quincenal"), QStringLiteral("Quincenal"));
    // Any value other than quincenal, the empty one included, selects mensual.
    f->setSelected(valor == QLatin1String("quincenal") ? QStringLiteral("quincenal")
                                                       : QStringLiteral("mensual"));
    // The chosen value is fed back into setSelected, so a click moves the selection.
    QObject::connect(f, &SegmentedChoice::chosen, f, [f](const QVariant& v) { f->setSelected(v); });
    return f;
}

// A dialog with one text field that sends the text while it stays open; true once the server
// accepted. Names go out trimmed; a password goes out as typed, as the sign-in sends it. With
// `idDelServidor` the text makes a new record, which a lost reply must not make twice.
QCoro::Task<owner::Desenlace> pedirTexto(QWidget* context, QString titulo, QString etiqueta, QString inicial,
                                         bool clave, std::function<QCoro::Task<>(QString)> envio,
                                         std::function<void(bool)> ocupado, bool idDelServidor = false) {
    auto* d = new DialogoEnvio(titulo, QStringLiteral("dialogoTexto"), std::move(ocupado));
    // Because the server makes the record's id, a lost answer closes the dialog instead of leaving
    // a retry that could create a second record.
    if (idDelServidor)
        d->cerrarSinRespuesta();
    TextField* campo = d->agregarCampo(etiqueta, QStringLiteral("texto"), inicial);
    if (clave)
        ocultarClave(campo);
    // Passwords are read as typed; any other text goes through owner::devuelto with the initial
    // value, then is trimmed.
    auto valor = [campo, clave, inicial] {
        return clave ? campo->text() : owner::devuelto(campo->text(), inicial).trimmed();
    };
    // A password needs at least kClaveMinima characters and any other text at least one after
    // trimming, so a field holding only spaces keeps Aceptar disabled.
    d->confirmar(
        QStringLiteral("Aceptar"), ButtonVariant::Filled, [valor, envio] { return envio(valor()); },
        [valor, clave] { return valor().size() >= (clave ? kClaveMinima : 1); });
    auto respuesta = dialogoEnviado(context, d);
    co_return co_await std::move(respuesta);
}

// The collector's name and login name; only what changed is sent. True when the server gave a
// record back; false also when nothing was changed.
QCoro::Task<owner::Desenlace> editarCobradorDialog(QWidget* context, Json persona,
                                                   std::function<void(bool)> ocupado) {
    auto* d = new DialogoEnvio(QStringLiteral("Editar a ") + comoTexto(persona, "nombre"),
                               QStringLiteral("dialogoEditar"), std::move(ocupado));
    d->setContentWidth(EquipoScreen::kAnchoDialogo);
    auto* nombre = new TextField(QStringLiteral("Nombre"), d);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setText(acotarTexto(comoTexto(persona, "nombre")));
    d->content()->addWidget(nombre);
    auto* usuario = new TextField(QStringLiteral("Usuario para entrar"), d);
    usuario->setObjectName(QStringLiteral("usuario"));
    usuario->setText(acotarTexto(comoTexto(persona, "usuario")));
    d->content()->addWidget(usuario);
    d->content()->addWidget(nota(QStringLiteral("Letras, números, punto o guion"), d));
    d->setInitialFocus(nombre->edit());
    // Shared with the send coroutine, it outlives the dialog and lets the caller tell an actual
    // save from an empty change set.
    auto resultado = std::make_shared<std::optional<Json>>();
    const QString path = usuarioDe(comoTexto(persona, "id"));
    d->confirmar(QStringLiteral("Guardar"), ButtonVariant::Filled, [=]() -> QCoro::Task<> {
        Json body = cambiosPersona(persona, nombre->text(), usuario->text());
        // With nothing changed an already finished task is returned: the dialog still accepts, but
        // `resultado` stays empty, so the caller gets false.
        if (body.empty())
            return []() -> QCoro::Task<> { co_return; }();
        auto reply = std::make_shared<Json>();
        // Everything is taken by value, so the coroutine refers to nothing owned by the enclosing
        // lambda once it has returned.
        auto paso = [](QString path, Json body, std::shared_ptr<Json> reply,
                       std::shared_ptr<std::optional<Json>> resultado) -> QCoro::Task<> {
            auto envio = enviar(true, path, body, reply);
            co_await std::move(envio);
            *resultado = *reply;
        };
        return paso(path, std::move(body), reply, resultado);
    });
    auto respuesta = dialogoEnviado(context, d);
    owner::Desenlace fin = co_await std::move(respuesta);
    // Accepted only when the server gave a record back; the lost-answer mark is passed on
    // unchanged.
    fin.aceptado = fin.aceptado && resultado->has_value();
    co_return fin;
}

// The new collector's steps, in order, each skipped once done: a retry after a failure never
// creates the user twice. A step after the user names itself in its failure.
struct AltaCobrador {
    // Set once the user exists; the later steps address this id.
    std::optional<QString> id;
    bool sueldo = false;
    bool ruta = false;
};

// Each step is marked done only after it succeeds, and a retry runs the whole sequence again: if
// the salary PATCH fails, the next attempt skips the POST and starts at the salary.
QCoro::Task<> pasosAlta(std::shared_ptr<AltaCobrador> alta, Json cuerpoUsuario, std::int64_t sueldo,
                        QString frecuencia, std::optional<QString> rutaId, std::function<void()> creado) {
    if (!alta->id) {
        auto reply = std::make_shared<Json>();
        auto envio = enviar(false, QStringLiteral("/usuarios"), std::move(cuerpoUsuario), reply);
        co_await std::move(envio);
        const std::optional<QString> id = texto(*reply, "id");
        // A reply without a non-empty id throws before anything is recorded, so the next attempt
        // posts the user again.
        if (!id || id->isEmpty())
            throw ArgumentError("El servidor no devolvió el cobrador creado.");
        alta->id = *id;
        // Runs once, right after the id is stored.
        creado();
    }
    // A salary of zero or less skips this step.
    if (sueldo > 0 && !alta->sueldo) {
        std::exception_ptr fallo;
        try {
            auto envio = enviar(true, usuarioDe(*alta->id), cuerpoSueldo(sueldo, frecuencia));
            co_await std::move(envio);
        } catch (...) {
            fallo = std::current_exception();
        }
        // Rewrapping as ArgumentError turns an OfflineException into something `respuestaPerdida`
        // treats as a refusal, so after creation the dialog stays open for a retry instead of
        // closing.
        if (fallo)
            throw ArgumentError(
                (QStringLiteral("El cobrador quedó creado, pero no se guardó su sueldo: ") + errorText(fallo))
                    .toStdString());
        alta->sueldo = true;
    }
    // Without a chosen route this step is skipped.
    if (rutaId && !alta->ruta) {
        std::exception_ptr fallo;
        try {
            auto envio = enviar(true, QStringLiteral("/rutas/") + codificarSegmento(*rutaId),
                                cuerpo("cobradorId", alta->id->toStdString()));
            co_await std::move(envio);
        } catch (...) {
            fallo = std::current_exception();
        }
        if (fallo)
            throw ArgumentError((QStringLiteral("El cobrador quedó creado, pero no se le asignó la ruta: ") +
                                 errorText(fallo))
                                    .toStdString());
        alta->ruta = true;
    }
}

} // namespace

// A route counts as free only when its activo is exactly true and owner::esNulo reports its
// cobrador_id as null.
std::vector<Json> EquipoScreen::rutasLibres(const std::vector<Json>& rutas) {
    std::vector<Json> libres;
    for (const Json& r : rutas)
        if (owner::booleano(r, "activo") == true && owner::esNulo(r, "cobrador_id"))
            libres.push_back(r);
    return libres;
}

// Only users whose rol is cobrador and whose activo is exactly true.
std::vector<Json> EquipoScreen::cobradoresActivos(const std::vector<Json>& usuarios) {
    std::vector<Json> activos;
    for (const Json& u : usuarios)
        if (comoTexto(u, "rol") == QLatin1String("cobrador") && owner::booleano(u, "activo") == true)
            activos.push_back(u);
    return activos;
}

const QVector<OpcionElector>& EquipoScreen::_opciones() {
    // Built lazily and cached until `_construir` clears it; before any data exists it stays empty.
    // The first option carries an empty id, meaning no collector.
    if (_opcionesCobrador.isEmpty() && _datos) {
        _opcionesCobrador = {{sinCobrador(), QString()}};
        for (const Json& u : _datos->usuarios)
            if (comoTexto(u, "rol") == QLatin1String("cobrador") && owner::booleano(u, "activo") == true)
                _opcionesCobrador.push_back({acotarTexto(comoTexto(u, "nombre")), comoTexto(u, "id")});
    }
    return _opcionesCobrador;
}

FilaLista EquipoScreen::_filaCobrador(const Json& u) const {
    FilaLista f;
    f.inicio = FilaLista::Inicio::icono;
    f.icono = kIconoCaminante;
    f.titulo = comoTexto(u, "nombre");
    // Inactive users' rows are dimmed; the options action is offered only when the page was built
    // for the owner.
    f.apagada = owner::booleano(u, "activo") != true;
    f.lineas = {{subtitulo(u)}};
    if (_dueno) {
        f.accion = QStringLiteral("Opciones del cobrador");
        f.iconoAccion = Glyph::moreVert;
    }
    return f;
}

QString EquipoScreen::subtitulo(const Json& u) {
    // A user "ana" with salary 150000, frequency quincenal and inactive reads "ana · sueldo " +
    // pesos(150000) + " quincenal · inactivo"; any frequency other than quincenal reads as
    // mensual.
    QStringList partes{comoTexto(u, "usuario")};
    if (auto sueldo = owner::entero(u, "sueldo"))
        partes << QStringLiteral("sueldo ") + pesos(*sueldo) + QStringLiteral(" ") +
                      (texto(u, "sueldo_frecuencia") == QStringLiteral("quincenal")
                           ? QStringLiteral("quincenal")
                           : QStringLiteral("mensual"));
    if (owner::booleano(u, "activo") != true)
        partes << QStringLiteral("inactivo");
    return partes.join(QStringLiteral(" · "));
}

EquipoScreen::EquipoScreen(QWidget* parent) : Screen(parent) {
    setObjectName(QStringLiteral("equipoScreen"));
    QPointer<EquipoScreen> self(this);
    _vista = new AsyncView<Datos>(
        []() -> QCoro::Task<Datos> {
            Services* s = Services::instance();
            if (!s)
                throw ArgumentError("No hay sesión.");
            // Both requests go out together; a failure of either fails the load.
            auto usuarios = s->api->getList(QStringLiteral("/usuarios"));
            auto rutas = s->api->getList(QStringLiteral("/rutas"));
            Datos d;
            std::exception_ptr fallo;
            // Both tasks are awaited even after the first fails, and the first failure is the one
            // rethrown.
            try {
                d.usuarios = co_await std::move(usuarios);
            } catch (...) {
                fallo = std::current_exception();
            }
            try {
                d.rutas = co_await std::move(rutas);
            } catch (...) {
                if (!fallo)
                    fallo = std::current_exception();
            }
            if (fallo)
                std::rethrow_exception(fallo);
            co_return d;
        },
        [self](QWidget* lugar, Datos d, AsyncView<Datos>::Recargar) -> QWidget* {
            // Once the screen is gone the builder returns an empty widget.
            return self ? self->_construir(lugar, std::move(d)) : new QWidget;
        },
        this);
    _vista->setObjectName(QStringLiteral("equipoVista"));
    body()->addWidget(_vista, 1);
}

// The busy flag is cleared here, since successful actions end in a reload rather than in
// `_ponerOcupado(false)`.
void EquipoScreen::_recargar() {
    _ocupado = false;
    recargar();
    _vista->setKey(clave());
}

// Disables the whole current content while a request is in flight; when no content exists yet only
// the flag changes.
void EquipoScreen::_ponerOcupado(bool ocupado) {
    _ocupado = ocupado;
    if (QWidget* c = _vista->contenido())
        c->setEnabled(!ocupado);
}

// The callback holds a QPointer, so a dialog that outlives the screen does nothing when it reports
// busy.
std::function<void(bool)> EquipoScreen::_marcaOcupado() {
    QPointer<EquipoScreen> self(this);
    return [self](bool o) {
        if (self)
            self->_ponerOcupado(o);
    };
}

QWidget* EquipoScreen::_construir(QWidget* lugar, Datos leidos) {
    // The old page's collectors list reads the old records until the page goes: it lets go of
    // them before they are replaced.
    if (_listaCobradores)
        if (auto* viejo = qobject_cast<FilasJson*>(_listaCobradores->model()))
            viejo->soltar();
    // What was read moves into the screen; the rows are made from it where it lies.
    _datos = std::move(leidos);
    // The collectors' model reads `d.usuarios` and `_usuariosFila` through pointers, so both must
    // stay in place until the next build releases the old model.
    const Datos& d = *_datos;
    _ocupado = false;
    const bool solo = trabajaSolo();
    const bool dueno = owner::esDueno();
    _dueno = dueno;
    // The index tables and the cached options point into the new `_datos`, so they are reset on
    // every build.
    _rutasFila.clear();
    _usuariosFila.clear();
    _opcionesCobrador.clear();
    // The names the routes' choosers show: only the routes' own collectors are looked up, by the
    // record's id as it stands, so a team of thousands is read once without making their texts.
    QHash<QString, QString> nombreDe; // the routes' active collectors by id
    {
        std::unordered_set<std::string> deRutas;
        for (const Json& r : d.rutas)
            if (const std::string* id = owner::cadena(r, "cobrador_id"))
                deRutas.insert(*id);
        for (const Json& u : d.usuarios) {
            const std::string* id = owner::cadena(u, "id");
            const std::string* rol = owner::cadena(u, "rol");
            // Only active collectors are named; a route pointing to an inactive or unknown user
            // falls back to sinCobrador below.
            if (id && deRutas.count(*id) && rol && *rol == "cobrador" && owner::booleano(u, "activo") == true)
                nombreDe.insert(QString::fromStdString(*id), acotarTexto(comoTexto(u, "nombre")));
        }
    }

    // The page is made in its place, around its content while that is empty: nothing is moved
    // afterwards, so nothing is restyled.
    auto* area = new PaginaDesplazable(lugar);
    area->setObjectName(QStringLiteral("equipoContenido"));
    auto* dentro = new QWidget;
    QWidget* pagina = centrarContenido(dentro, area->viewport());
    auto* col = new QVBoxLayout(dentro);
    col->setSpacing(Space::s);
    col->setContentsMargins(Space::l, Space::l, Space::l, Space::l);

    // These helpers append to `col` in call order, so the page reads top to bottom in the order
    // they are called.
    auto encabezado = [&](const QString& titulo, QPushButton* boton) {
        auto* fila = makeRow(Space::m);
        fila->addWidget(makeLabel(titulo, TextStyle::TitleMedium, Tone::Normal, dentro), 1);
        if (boton)
            fila->addWidget(boton);
        col->addLayout(fila);
    };
    auto ayuda = [&](const QString& texto, const QString& nombre) {
        auto* l = parrafo(texto, dentro, TextStyle::BodyMedium, Tone::Muted);
        l->setObjectName(nombre);
        col->addWidget(l);
    };
    auto lista = [&](const QString& nombre, QVector<EntradaLista> filas) {
        auto* l = new Lista(dentro);
        l->setObjectName(nombre);
        l->setAjustarAlContenido(true);
        auto* modelo = new ModeloLista(l);
        modelo->poner(std::move(filas));
        l->setModel(modelo);
        ponerEnColumna(col, l);
        return l;
    };

    auto* nueva = makeButton(kIconoNuevaRuta, QStringLiteral("Nueva ruta"), ButtonVariant::Tonal, dentro);
    ClavesTutorial::equipoRuta().marcar(nueva);
    nueva->setObjectName(ClavesTutorial::equipoRuta().etiqueta());
    connect(nueva, &QPushButton::clicked, this, [this] { ejecutar(this, nuevaRuta()); });
    encabezado(QStringLiteral("Rutas"), nueva);

    if (d.rutas.empty())
        ayuda(solo ? QStringLiteral("Cree una ruta para agrupar a sus clientes.")
                   : QStringLiteral("Cree una ruta y asígnele un cobrador, o déjela sin cobrador para "
                                    "trabajarla usted."),
              QStringLiteral("ayudaRutas"));
    QVector<EntradaLista> rutas;
    rutas.reserve(static_cast<int>(d.rutas.size()));
    // Two passes place active routes first, then inactive ones, each in server order. `_rutasFila`
    // keeps each row's index in `d.rutas`: routes [A inactive, B active] give rows B, A and
    // `_rutasFila` = {1, 0}.
    for (bool activas : {true, false})
        for (int i = 0, n = int(d.rutas.size()); i < n; ++i) {
            const Json& r = d.rutas[i];
            const bool activa = owner::booleano(r, "activo") == true;
            if (activa != activas)
                continue;
            EntradaLista e{comoTexto(r, "id"), {}, false, {}};
            FilaLista& f = e.fila;
            f.inicio = FilaLista::Inicio::icono;
            f.icono = kIconoRuta;
            f.titulo = comoTexto(r, "nombre");
            f.apagada = !activa;
            if (!activa)
                f.lineas = {{QStringLiteral("Desactivada")}};
            // When working alone no chooser is shown, so only the menu acts on a route.
            if (activa && !solo) {
                // A route whose collector is not an active one shows the owner.
                f.elector = nombreDe.value(comoTexto(r, "cobrador_id"), sinCobrador());
                f.anchoElector = kAnchoSelector;
            }
            f.accion = QStringLiteral("Opciones de la ruta");
            f.iconoAccion = Glyph::moreVert;
            rutas.push_back(std::move(e));
            _rutasFila.push_back(i);
        }
    _listaRutas = lista(QStringLiteral("rutas"), std::move(rutas));
    connect(_listaRutas, &Lista::accionada, this, &EquipoScreen::_menuRuta);
    connect(_listaRutas, &Lista::electorPulsado, this, &EquipoScreen::_elegirCobrador);

    // Reset so that a solo page leaves no collectors list for the next build to release.
    _listaCobradores = nullptr;
    if (!solo) {
        col->addWidget(makeDivider(dentro));
        QPushButton* agregar = nullptr;
        if (dueno) {
            agregar = makeButton(owner::Icono::personaNueva, QStringLiteral("Agregar cobrador"),
                                 ButtonVariant::Tonal, dentro);
            ClavesTutorial::equipoCobrador().marcar(agregar);
            agregar->setObjectName(ClavesTutorial::equipoCobrador().etiqueta());
            connect(agregar, &QPushButton::clicked, this, [this] { ejecutar(this, nuevoCobrador()); });
        }
        encabezado(QStringLiteral("Cobradores"), agregar);
        _usuariosFila.reserve(d.usuarios.size());
        bool hayCobradores = false;
        for (int i = 0, n = int(d.usuarios.size()); i < n; ++i) {
            const std::string* rol = owner::cadena(d.usuarios[i], "rol");
            if (rol && *rol == "dueno")
                continue;
            // Every user who is not the owner marks the team as non-empty, even one whose row is
            // then left out.
            hayCobradores = true;
            // A salary that is there but cannot be read is not "no salary": the row is left out.
            if (owner::montosLegibles(d.usuarios[i], {}, {"sueldo"}))
                _usuariosFila.push_back(i);
        }
        if (!hayCobradores)
            ayuda(QStringLiteral("Agregue a sus cobradores y asígneles una ruta."),
                  QStringLiteral("ayudaCobradores"));
        // The collectors' rows are made from their records as they are painted.
        _listaCobradores = new Lista(dentro);
        _listaCobradores->setObjectName(QStringLiteral("cobradores"));
        _listaCobradores->setAjustarAlContenido(true);
        QPointer<EquipoScreen> self(this);
        // Rows are produced through a QPointer, so a repaint after the screen is gone yields an
        // empty row.
        auto* modelo =
            new FilasJson({[self](const Json& u) { return self ? self->_filaCobrador(u) : FilaLista(); },
                           [](const Json&) { return 1; }, [](const Json& u) { return comoTexto(u, "id"); },
                           [](const Json&) { return false; }},
                          _listaCobradores);
        const std::vector<Json>* usuarios = &d.usuarios;
        const std::vector<int>* filas = &_usuariosFila;
        // Row i maps through `_usuariosFila` into `d.usuarios`: users [owner, Ana, Beto] with
        // readable salaries give `_usuariosFila` = {1, 2}, so row 0 is Ana.
        modelo->poner(static_cast<int>(_usuariosFila.size()), [usuarios, filas](int i) -> const Json& {
            return (*usuarios)[static_cast<std::size_t>((*filas)[static_cast<std::size_t>(i)])];
        });
        _listaCobradores->setModel(modelo);
        ponerEnColumna(col, _listaCobradores);
        // Hidden when no row survived, leaving only the header and, for an empty team, the help
        // text.
        _listaCobradores->setVisible(!_usuariosFila.empty());
        connect(_listaCobradores, &Lista::accionada, this, &EquipoScreen::_menuCobrador);
    }
    col->addStretch();
    area->ponerPagina(pagina);
    return area;
}

void EquipoScreen::_menuRuta(const QModelIndex& fila) {
    // The row is bounds-checked against `_rutasFila` before indexing, and nothing opens while
    // busy.
    if (_ocupado || !_datos || !fila.isValid() || fila.row() >= int(_rutasFila.size()))
        return;
    // The record is copied, since a reload replaces `_datos` while the chosen action is still
    // running.
    const Json r = _datos->rutas[_rutasFila[fila.row()]];
    const bool activa = owner::booleano(r, "activo") == true;
    auto* menu = new Menu(this);
    menu->setObjectName(QStringLiteral("menuRuta"));
    menu->agregar(QStringLiteral("Renombrar"), QStringLiteral("renombrar"));
    if (activa)
        menu->agregar(QStringLiteral("Desactivar ruta"), QStringLiteral("desactivar"));
    else
        menu->agregar(QStringLiteral("Activar ruta"), QStringLiteral("activar"));
    // Deletion is offered only to the owner, asked again here rather than read from `_dueno`.
    if (owner::esDueno())
        menu->agregar(QStringLiteral("Eliminar ruta"), QStringLiteral("eliminar"), true);
    // The menu deletes itself once hidden.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    connect(menu, &Menu::elegida, this, [this, r](const QVariant& valor) {
        const QString v = valor.toString();
        if (v == QLatin1String("renombrar"))
            ejecutar(this, renombrar(r));
        else if (v == QLatin1String("desactivar"))
            ejecutar(this, desactivarRuta(r));
        else if (v == QLatin1String("activar"))
            ejecutar(this, activarRuta(r));
        else if (v == QLatin1String("eliminar"))
            ejecutar(this, eliminarRuta(r));
    });
    abrirMenu(menu, _listaRutas->viewport(), _listaRutas->rectAccion(fila));
}

void EquipoScreen::_elegirCobrador(const QModelIndex& fila) {
    if (_ocupado || !_datos || !fila.isValid() || fila.row() >= int(_rutasFila.size()))
        return;
    const Json r = _datos->rutas[_rutasFila[fila.row()]];
    QString actual;
    const QString id = comoTexto(r, "cobrador_id");
    // `actual` is set only when the route's collector is among the options; with no collector or
    // an inactive one it stays empty, which matches the first option.
    for (const OpcionElector& o : _opciones())
        if (!id.isEmpty() && o.valor.toString() == id)
            actual = id;
    // The option the chooser shows is the current one: choosing it again sends nothing.
    Menu* elector = abrirElector(
        _listaRutas->viewport(), _listaRutas->rectElector(fila), _opciones(), actual,
        [this, r](const QVariant& v) {
            const QString elegido = v.toString();
            // The empty choice becomes nullopt, which `asignar` sends as null to leave the route
            // without a collector.
            ejecutar(this, asignar(r, elegido.isEmpty() ? std::nullopt : std::optional(elegido)));
        });
    elector->setObjectName(QStringLiteral("cobradorRuta"));
}

void EquipoScreen::_menuCobrador(const QModelIndex& fila) {
    // Only the owner can open a collector's menu; the row is bounds-checked against
    // `_usuariosFila`.
    if (_ocupado || !_datos || !owner::esDueno() || !fila.isValid() ||
        fila.row() >= int(_usuariosFila.size()))
        return;
    const Json u = _datos->usuarios[_usuariosFila[fila.row()]];
    auto* menu = new Menu(this);
    menu->setObjectName(QStringLiteral("menuCobrador"));
    menu->agregar(QStringLiteral("Editar nombre o usuario"), QStringLiteral("editar"));
    menu->agregar(QStringLiteral("Sueldo"), QStringLiteral("sueldo"));
    menu->agregar(QStringLiteral("Cambiar clave"), QStringLiteral("clave"));
    if (owner::booleano(u, "activo") == true)
        menu->agregar(QStringLiteral("Desactivar (cierra sus sesiones)"), QStringLiteral("desactivar"));
    else
        menu->agregar(QStringLiteral("Activar"), QStringLiteral("activar"));
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    connect(menu, &Menu::elegida, this, [this, u](const QVariant& valor) {
        const QString v = valor.toString();
        if (v == QLatin1String("editar"))
            ejecutar(this, editar(u));
        else if (v == QLatin1String("sueldo"))
            ejecutar(this, sueldo(u));
        else if (v == QLatin1String("clave"))
            ejecutar(this, cambiarClave(u));
        else if (v == QLatin1String("desactivar"))
            ejecutar(this, cambiarActivo(u, false));
        else if (v == QLatin1String("activar"))
            ejecutar(this, cambiarActivo(u, true));
    });
    abrirMenu(menu, _listaCobradores->viewport(), _listaCobradores->rectAccion(fila));
}

QCoro::Task<> EquipoScreen::nuevaRuta() {
    QPointer<EquipoScreen> self(this);
    if (_ocupado)
        co_return;
    auto pregunta = pedirTexto(
        this, QStringLiteral("Nueva ruta"), QStringLiteral("Nombre (ej.: Centro, Barrio Norte)"), QString(),
        false,
        [](QString nombre) {
            return enviar(false, QStringLiteral("/rutas"), cuerpo("nombre", nombre.toStdString()));
        },
        _marcaOcupado(), true);
    const owner::Desenlace fin = co_await std::move(pregunta);
    if (self && fin.releer())
        _recargar();
}

QCoro::Task<> EquipoScreen::renombrar(Json ruta) {
    QPointer<EquipoScreen> self(this);
    if (_ocupado)
        co_return;
    const QString path = rutaDe(ruta);
    // Without that flag, a lost rename leaves the dialog open for a retry with the same text.
    auto pregunta = pedirTexto(
        this, QStringLiteral("Renombrar ruta"), QStringLiteral("Nombre"), comoTexto(ruta, "nombre"), false,
        [path](QString nombre) { return enviar(true, path, cuerpo("nombre", nombre.toStdString())); },
        _marcaOcupado());
    const owner::Desenlace fin = co_await std::move(pregunta);
    if (self && fin.releer())
        _recargar();
}

QCoro::Task<> EquipoScreen::desactivarRuta(Json ruta) {
    if (_ocupado)
        co_return;
    auto* d = new DialogoEnvio(QStringLiteral("¿Desactivar la ruta ") + comoTexto(ruta, "nombre") +
                                   QStringLiteral("?"),
                               QStringLiteral("dialogoDesactivarRuta"), _marcaOcupado());
    d->content()->addWidget(
        parrafo(QStringLiteral("La ruta queda sin cobrador y desaparece de su celular. Su "
                               "historia se conserva y la puede volver a activar cuando "
                               "quiera.\n\nSolo se puede desactivar si ningún cliente de la "
                               "ruta tiene un crédito activo."),
                d));
    const QString path = rutaDe(ruta);
    d->confirmar(QStringLiteral("Desactivar"), ButtonVariant::Filled,
                 [path] { return enviar(true, path, cuerpo("activo", false)); });
    // A lost answer reloads as well, since the route may have been deactivated all the same; only
    // acceptance shows the confirmation.
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    showOk(this, QStringLiteral("Ruta desactivada"));
    _recargar();
}

QCoro::Task<> EquipoScreen::activarRuta(Json ruta) {
    QPointer<EquipoScreen> self(this);
    if (_ocupado)
        co_return;
    // With no dialog, the screen marks itself busy: a failure clears it and shows the error, and
    // success clears it through the reload.
    _ponerOcupado(true);
    try {
        auto envio = enviar(true, rutaDe(ruta), cuerpo("activo", true));
        co_await std::move(envio);
    } catch (...) {
        if (self) {
            _ponerOcupado(false);
            showError(this, std::current_exception());
        }
        co_return;
    }
    if (!self)
        co_return;
    showOk(this, QStringLiteral("Ruta activada. Asígnele un cobrador."));
    _recargar();
}

QCoro::Task<> EquipoScreen::eliminarRuta(Json ruta) {
    if (_ocupado)
        co_return;
    auto* d = new DialogoEnvio(QStringLiteral("¿Eliminar la ruta ") + comoTexto(ruta, "nombre") +
                                   QStringLiteral("?"),
                               QStringLiteral("dialogoEliminarRuta"), _marcaOcupado());
    d->content()->addWidget(new IconView(Glyph::del, kIconoEliminar, &ColorRoles::error, d), 0,
                            Qt::AlignHCenter);
    d->content()->addWidget(
        parrafo(QStringLiteral("La ruta se borra para siempre y desaparece del celular de su "
                               "cobrador.\n\nSolo se puede eliminar si ya no tiene clientes: "
                               "páselos a otra ruta o elimínelos antes."),
                d));
    // The deletion is a POST to its own path and carries a confirmation field in the body.
    const QString path = rutaDe(ruta) + QStringLiteral("/eliminar");
    d->confirmar(QStringLiteral("Eliminar"), ButtonVariant::Danger,
                 [path] { return enviar(false, path, cuerpo("confirmacion", "ELIMINAR")); });
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    showOk(this, QStringLiteral("Ruta eliminada"));
    _recargar();
}

QCoro::Task<> EquipoScreen::asignar(Json ruta, std::optional<QString> cobradorId) {
    QPointer<EquipoScreen> self(this);
    if (_ocupado)
        co_return;
    // Busy is set before the request, so neither the chooser nor the menus open again until it
    // ends.
    _ponerOcupado(true);
    try {
        auto envio =
            enviar(true, rutaDe(ruta),
                   cuerpo("cobradorId", cobradorId ? Json(cobradorId->toStdString()) : Json(nullptr)));
        co_await std::move(envio);
    } catch (...) {
        if (!self)
            co_return;
        // The chooser never showed the choice: it still shows what the server holds.
        _ponerOcupado(false);
        showError(this, std::current_exception());
        co_return;
    }
    if (self)
        _recargar();
}

QCoro::Task<> EquipoScreen::nuevoCobrador() {
    QPointer<EquipoScreen> self(this);
    if (_ocupado || !_datos)
        co_return;
    // Free routes are read when the dialog opens; the route chooser is added only if at least one
    // exists.
    const std::vector<Json> libres = rutasLibres(_datos->rutas);
    auto* d = new DialogoEnvio(QStringLiteral("Nuevo cobrador"), QStringLiteral("dialogoNuevoCobrador"),
                               _marcaOcupado());
    d->setContentWidth(kAnchoDialogo);
    d->setScrollable(true);
    auto* nombre = new TextField(QStringLiteral("Nombre"), d);
    nombre->setObjectName(QStringLiteral("nombre"));
    d->content()->addWidget(nombre);
    auto* usuario = new TextField(QStringLiteral("Usuario para entrar"), d);
    usuario->setObjectName(QStringLiteral("usuario"));
    usuario->setSupportText(QStringLiteral("Letras, números, punto o guion"));
    d->content()->addWidget(usuario);
    auto* clave = new TextField(QStringLiteral("Clave inicial"), d);
    clave->setObjectName(QStringLiteral("clave"));
    clave->setSupportText(QStringLiteral("Mínimo 8 caracteres"));
    ocultarClave(clave);
    d->content()->addWidget(clave);
    // "Crear" waits for the three fields the server needs; a field left without what it needs says
    // so itself, once the user has been in it.
    const std::vector<CampoRequerido> requeridos{
        {nombre, [nombre] { return !nombre->text().trimmed().isEmpty(); },
         QStringLiteral("Escriba el nombre.")},
        {usuario, [usuario] { return !usuario->text().trimmed().isEmpty(); },
         QStringLiteral("Escriba el usuario.")},
        {clave, [clave] { return clave->text().size() >= kClaveMinima; },
         QStringLiteral("Mínimo 8 caracteres")}};
    for (const CampoRequerido& r : requeridos)
        marcarRequerido(r, d);
    QComboBox* ruta = nullptr;
    if (!libres.empty()) {
        ruta = new CampoOpciones(QStringLiteral("Ruta"), d);
        ruta->setObjectName(QStringLiteral("ruta"));
        ruta->addItem(QStringLiteral("Asignar después"), QString());
        for (const Json& r : libres)
            ruta->addItem(comoTexto(r, "nombre"), comoTexto(r, "id"));
        // With exactly one free route it is preselected; with more, "Asignar después" is.
        ruta->setCurrentIndex(libres.size() == 1 ? 1 : 0);
        d->content()->addWidget(ruta);
    }
    auto* sueldo = new PesosField(QStringLiteral("Sueldo (opcional)"), false, d);
    sueldo->setObjectName(QStringLiteral("sueldo"));
    d->content()->addWidget(sueldo);
    SegmentedChoice* frecuencia = frecuenciaSueldo(QStringLiteral("mensual"), d);
    d->content()->addWidget(frecuencia, 0, Qt::AlignLeft);
    d->setInitialFocus(nombre->edit());

    // Keeps the completed steps across retries within this dialog.
    auto alta = std::make_shared<AltaCobrador>();
    // Once the user exists its list shows it, and what made it can no longer change.
    // The dialog may have been dismissed while the user was being created.
    auto boton = std::make_shared<QPointer<QPushButton>>();
    // Disables the three identity fields, since the user will not be posted again. The button
    // pointer is filled only after confirmar returns, hence the shared holder.
    auto creado = [self, campos = QList<QPointer<QWidget>>{nombre, usuario, clave}, boton] {
        for (const QPointer<QWidget>& c : campos)
            if (c)
                c->setEnabled(false);
        if (*boton)
            (*boton)->setText(QStringLiteral("Reintentar"));
        if (self)
            self->_recargar();
    };
    // The server names the user: a lost reply may have made it, and a second send would make
    // another. Once it exists the later steps go to it and may be retried.
    d->cerrarSinRespuesta();
    *boton = d->confirmar(
        QStringLiteral("Crear"), ButtonVariant::Filled,
        [=]() {
            // An unreadable or empty salary counts as 0, which skips the salary step.
            const std::int64_t monto = sueldo->montoLeido().value_or(0);
            std::optional<QString> rutaId;
            // The "Asignar después" item carries an empty id, so no assignment is sent.
            if (ruta && !ruta->currentData().toString().isEmpty())
                rutaId = ruta->currentData().toString();
            return pasosAlta(alta,
                             cuerpoAlta(nombre->text().trimmed(), usuario->text().trimmed(), clave->text()),
                             monto, frecuencia->selected().toString(), rutaId, creado);
        },
        [requeridos] {
            return std::all_of(requeridos.begin(), requeridos.end(),
                               [](const CampoRequerido& r) { return r.cumple(); });
        });
    // All three fields re-check the buttons on every change; otherwise Crear would keep the state
    // it was given when added.
    for (const CampoRequerido& r : requeridos)
        d->revisarCon(r.campo);
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    showOk(this, QStringLiteral("Cobrador creado. Entréguele su usuario y clave."));
    _recargar();
}

QCoro::Task<> EquipoScreen::editar(Json usuario) {
    QPointer<EquipoScreen> self(this);
    if (_ocupado)
        co_return;
    // Shows "Datos guardados" only when a record came back, and reloads on that or on a lost
    // answer.
    auto dialogo = editarCobradorDialog(this, usuario, _marcaOcupado());
    const owner::Desenlace fin = co_await std::move(dialogo);
    if (!self)
        co_return;
    if (fin)
        showOk(this, QStringLiteral("Datos guardados"));
    if (fin.releer())
        _recargar();
}

QCoro::Task<> EquipoScreen::sueldo(Json usuario) {
    if (_ocupado)
        co_return;
    const std::optional<std::int64_t> actual = owner::entero(usuario, "sueldo");
    auto* d = new DialogoEnvio(QStringLiteral("Sueldo de ") + comoTexto(usuario, "nombre"),
                               QStringLiteral("dialogoSueldo"), _marcaOcupado());
    d->setContentWidth(kAnchoDialogo);
    auto* campo = new PesosField(QStringLiteral("Sueldo"), true, d);
    campo->setObjectName(QStringLiteral("sueldo"));
    // An existing salary prefills the field and also adds the "Quitar sueldo" action.
    if (actual)
        campo->setText(pesosCampo(*actual));
    d->content()->addWidget(campo);
    SegmentedChoice* frecuencia = frecuenciaSueldo(comoTexto(usuario, "sueldo_frecuencia"), d);
    d->content()->addWidget(frecuencia, 0, Qt::AlignLeft);
    d->content()->addWidget(
        parrafo(QStringLiteral("Los pagos de sueldo se registran en Capital y salen de su base."), d,
                TextStyle::BodySmall, Tone::Muted));
    d->setInitialFocus(campo->edit());
    const QString path = usuarioDe(comoTexto(usuario, "id"));
    // Tells the success message which action went through; each action sets it before its request.
    auto quitado = std::make_shared<bool>(false);
    // Either action sends; while one is in flight the other waits.
    if (actual) {
        QPushButton* quitar = d->agregarEnvio(QStringLiteral("Quitar sueldo"), ButtonVariant::Text, [=]() {
            *quitado = true;
            return enviar(true, path, cuerpoSueldo(std::nullopt, frecuencia->selected().toString()));
        });
        quitar->setObjectName(QStringLiteral("quitar"));
    }
    d->confirmar(QStringLiteral("Guardar"), ButtonVariant::Filled, [=]() {
        const std::optional<std::int64_t> monto = campo->montoLeido();
        // A missing or zero amount throws before any request; `_enviar` treats it as a refusal, so
        // the error shows and the fields stay editable.
        if (!monto || *monto < 1)
            throw ArgumentError("Escriba el valor del sueldo.");
        *quitado = false;
        return enviar(true, path, cuerpoSueldo(*monto, frecuencia->selected().toString()));
    });
    const owner::Desenlace fin = co_await dialogoEnviado(this, d);
    if (!fin) {
        if (fin.sinRespuesta)
            _recargar();
        co_return;
    }
    // After acceptance the message follows whichever action last set `quitado`.
    showOk(this, *quitado ? QStringLiteral("Sueldo quitado") : QStringLiteral("Sueldo guardado"));
    _recargar();
}

QCoro::Task<> EquipoScreen::cambiarClave(Json usuario) {
    QPointer<EquipoScreen> self(this);
    if (_ocupado)
        co_return;
    const QString path = usuarioDe(comoTexto(usuario, "id"));
    auto pregunta = pedirTexto(
        this, QStringLiteral("Nueva clave para ") + comoTexto(usuario, "nombre"),
        QStringLiteral("Clave (mínimo 8)"), QString(), true,
        [path](QString clave) { return enviar(true, path, cuerpo("clave", clave.toStdString())); },
        _marcaOcupado());
    const owner::Desenlace fin = co_await std::move(pregunta);
    // Success only shows the message, without a reload; a lost answer reloads instead.
    if (self && fin)
        showOk(this, QStringLiteral("Clave cambiada. Sus sesiones abiertas se cerraron."));
    else if (self && fin.sinRespuesta)
        _recargar();
}

QCoro::Task<> EquipoScreen::cambiarActivo(Json usuario, bool activo) {
    QPointer<EquipoScreen> self(this);
    if (_ocupado)
        co_return;
    // Same busy handling as activarRuta: a failure clears busy and shows the error, and success
    // reloads.
    _ponerOcupado(true);
    try {
        auto envio = enviar(true, usuarioDe(comoTexto(usuario, "id")), cuerpo("activo", activo));
        co_await std::move(envio);
    } catch (...) {
        if (self) {
            _ponerOcupado(false);
            showError(this, std::current_exception());
        }
        co_return;
    }
    if (self)
        _recargar();
}

} // namespace tamarel
