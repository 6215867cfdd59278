#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QMetaType>
#include <QStyledItemDelegate>
#include <QVector>
#include <optional>
#include <vector>

#include "ui/kit/theme.h"

class QBoxLayout;
class QScrollArea;

namespace tamarel {

// The roles a model of the kit's list answers, besides Qt::DisplayRole (the row's title, used by
// the keyboard search) and Qt::AccessibleTextRole (what a screen reader says for the row).
namespace RolLista {
// `FilaLista`: what the row shows. Built when the row is painted, so only for the rows on screen.
inline constexpr int fila = Qt::UserRole + 100;
// int: the number of lines under the title. Read for every row when the list lays out, so the
// model answers it without building the row.
inline constexpr int lineas = Qt::UserRole + 101;
// QString: a key that names the row across reloads (the current row stays where it was).
inline constexpr int clave = Qt::UserRole + 102;
// bool: the row acts on a tap or a key. Absent counts as true.
inline constexpr int actua = Qt::UserRole + 103;
// bool: the row is a section heading (`FilaLista::encabezado`): it never acts and the keyboard
// skips it; it has no Qt::DisplayRole, so the type-ahead search passes over it too. Read for every
// row when the list lays out. Absent counts as false.
inline constexpr int encabezado = Qt::UserRole + 104;
// bool: the row has a line that wraps (`LineaFila::envolver`), so its height depends on the
// list's width and is measured from the row itself; the others take theirs from `lineas`.
// Absent counts as false.
inline constexpr int envuelve = Qt::UserRole + 105;
} // namespace RolLista

// One line under a row's title, cut with an ellipsis when it does not fit, or with `envolver`
// wrapped onto as many lines as its text needs in the row's width (the model then answers
// `RolLista::envuelve` for the row).
struct LineaFila {
    QString texto;
    Tone tono = Tone::Muted;
    bool envolver = false;
};

// What one row of the kit's list shows: a check box for a list that chooses rows, a leading avatar
// or icon, a title with lines under it, at the end a value over a small detail, a small label,
// and an action of its own apart from the row's tap (a text button or an icon button). A section
// heading (`encabezado`) shows only its `titulo`, in the heading style.
// Every text is bounded with `acotarTexto` before it is laid out.
struct FilaLista {
    bool encabezado = false;
    enum class Marca { ninguna, sinMarcar, marcada };
    Marca marca = Marca::ninguna;
    enum class Inicio { ninguno, avatar, icono };
    Inicio inicio = Inicio::ninguno;
    QString inicial;           // the avatar's letter (may be empty: a plain circle)
    bool avatarAlerta = false; // error-container colours instead of secondary-container ones
    char16_t icono = 0;
    Role rolIcono = &ColorRoles::onSurfaceVariant;
    QString titulo;
    bool tituloTachado = false;
    bool apagada = false; // the title and the icon in the dimmed colours (an inactive record)
    QVector<LineaFila> lineas;
    QString valor; // semi-bold, right-aligned
    Tone tonoValor = Tone::Normal;
    QString detalle;  // under the value, small and muted
    QString etiqueta; // a small pill after the value ("Inactivo")
    // The row's own action: the button's text, or with `iconoAccion` the icon button's name and
    // tool tip. Empty: no action.
    QString accion;
    char16_t iconoAccion = 0;
    // The text action drawn as a tonal button (a filled pill) rather than a text button.
    bool accionTonal = false;
    // Without an action of its own, the row keeps an icon action's place, so that its value lines
    // up with those of the rows that have one.
    bool huecoAccion = false;
    // A chooser of the row, before its action: an outlined box with the chosen value and a
    // drop-down arrow, `anchoElector` wide (0: as its text needs). Empty: none.
    QString elector;
    int anchoElector = 0;
};

// The avatar's letter of a name: its first character after any spaces, upper-cased as a text;
// empty for a name of spaces only.
QString inicialDe(const QString& nombre);

// Paints a `FilaLista` from the theme: texts are cut at paint time, hover shows only on rows that
// act, keyboard focus shows as an outline.
class PintorFila : public QStyledItemDelegate {
    Q_OBJECT
public:
    // How far a row's insides lie from the row's edges.
    static constexpr int kSangria = Space::m;

    explicit PintorFila(QObject* parent = nullptr);

    // The row a model index shows; by default the model's `RolLista::fila`.
    virtual FilaLista fila(const QModelIndex& index) const;
    // The height of a row with `lineas` lines under its title that do not wrap, the gap below it
    // included.
    static int altura(int lineas);
    // The height of `fila` in a row `ancho` wide (its wrapped lines measured at that width).
    static int altura(const FilaLista& fila, int ancho);
    // The height of a section heading.
    static int alturaEncabezado();

    // What a row needs: its height, whether it only asks for the least width (a heading or a row
    // that wraps), whether it wraps, and whether the height is the row's own or, for a row that
    // wraps and has not been laid out, that of its lines unwrapped (the least it takes).
    struct Medida {
        int alto = 0;
        bool angosta = false;
        bool envuelve = false;
        bool exacta = true;
    };
    // The measure of the row `index` for rows `anchoFila` wide; with `estimar`, a row that wraps is
    // not laid out.
    Medida medir(const QModelIndex& index, int anchoFila, bool estimar = false) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The texts of a row that do not fit its width, in full (the tool tip), for a row of `ancho`.
    static QStringList textosCortados(const FilaLista& fila, int ancho);
    // Where the row's action button lies inside the row's rectangle `r` (empty: no action).
    static QRect rectAccion(const FilaLista& fila, const QRect& r);
    // Where the row's chooser lies inside the row's rectangle `r` (empty: no chooser).
    static QRect rectElector(const FilaLista& fila, const QRect& r);
};

// One row of a `ModeloLista`: what it shows and how it answers the list's roles.
struct EntradaLista {
    QString clave;
    FilaLista fila;
    bool actua = true;
    QString accesible; // empty: the row's texts, joined
};

// A list model of rows built ahead, for lists whose rows are cheap to build (thousands); a list
// of the day's credits builds its rows at paint time instead. The rows' texts are bounded with
// `acotarTexto` when they are put in; a heading row never acts.
class ModeloLista : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ModeloLista(QObject* parent = nullptr);

    void poner(QVector<EntradaLista> entradas);
    const EntradaLista& entrada(int fila) const { return _entradas.at(fila); }
    // The row with `clave`, -1 when there is none.
    int fila(const QString& clave) const;
    // Checks or clears the check box of one row without a reload.
    void marcar(int fila, bool marcada);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The texts of a row as a screen reader says them, joined with commas.
    static QString textoAccesible(const FilaLista& fila);
    // Qt::CheckStateRole of a row: none without a check box. A row with one is also checkable
    // (Qt::ItemIsUserCheckable), so that a screen reader says whether it is chosen.
    static QVariant estadoDeMarca(const FilaLista& fila);

private:
    QVector<EntradaLista> _entradas;
};

// A list model whose rows are built from their records when they are painted, so that a list of
// thousands costs what its visible rows cost: a subclass says how many rows there are and gives a
// row's parts, and the list's roles are answered here. The line count is asked for every row when
// the list lays out, so it is read from the record without building the row.
class FilasAlPintar : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    virtual QString tituloDe(int fila) const = 0; // what the type-ahead search matches
    virtual QString claveDe(int fila) const = 0;
    virtual int lineasDe(int fila) const = 0;
    virtual FilaLista filaDe(int fila) const = 0;
    // The row as a screen reader says it: by default its texts, joined.
    virtual QString accesibleDe(int fila) const;
    // `RolLista::envuelve`, read for every row when the list lays out: by default no line wraps.
    virtual bool envuelveDe(int fila) const;
    // `RolLista::actua`: by default every row acts on a tap.
    virtual bool actuaDe(int fila) const;
};

// The kit's list for everything that grows with the business: a QListView over a model, painted
// by a `PintorFila`, never a widget per row.
class Lista : public QListView {
    Q_OBJECT
public:
    explicit Lista(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // The list takes the height of all its rows and the page around it scrolls (a list that is
    // one part of a longer page). Off by default: the list scrolls by itself.
    void setAjustarAlContenido(bool ajustar);
    bool ajustarAlContenido() const { return _ajustar; }
    // The list takes the height of its rows up to `alto` and scrolls by itself past it (a list in a
    // box of at most that height on a longer page): a few rows leave no empty band under them for
    // the page to scroll over. 0, the default: the list's height is its place's.
    void setAltoMaximo(int alto);
    int altoMaximo() const { return _altoMaximo; }
    // Thin dividers between rows (none next to a section heading). Off by default.
    void setDivisores(bool divisores);
    bool divisores() const { return _divisores; }
    // The colour the list lies on, for a list that scrolls by itself on a plain surface: it paints
    // that colour itself, so a scroll step moves what is painted and paints only the rows it
    // uncovers. None by default: the list is see-through.
    void setFondo(Role fondo);
    // The width the rows are measured at: the viewport's, or the one a height for a width is asked for.
    int anchoFilas() const;

    bool actua(const QModelIndex& index) const;
    // The row's action button in the viewport's coordinates (empty: the row has no action); a
    // screen pops its menu there.
    QRect rectAccion(const QModelIndex& index) const;
    // The row's chooser in the viewport's coordinates (empty: none); a screen opens its options
    // there (`abrirElector`).
    QRect rectElector(const QModelIndex& index) const;
    QPoint posicionRaton() const { return _raton; }
    // The measure of a row of this list's model at the current row width: all the rows are
    // measured in one pass and kept until the rows or that width change; a row that wraps is laid
    // out only once it or a row after it is shown (until then it takes its lines unwrapped), so that
    // what is on screen stands where it stays. None for an index of another model.
    std::optional<PintorFila::Medida> medidaDe(const QModelIndex& index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int ancho) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

signals:
    // A row that acts was tapped, clicked, or chosen with Enter, Return or Space.
    void activada(const QModelIndex& index);
    // The row's own action was clicked, or chosen with the menu key (or Shift+F10), or with
    // Enter or Space on a row that does not act by itself.
    void accionada(const QModelIndex& index);
    // The row's chooser was clicked, or chosen with F4 or Alt+Down.
    void electorPulsado(const QModelIndex& index);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void _alCambiarFilas();
    // Whether the list's height follows its rows (`_ajustar` or `_altoMaximo`).
    bool _sigueSusFilas() const { return _ajustar || _altoMaximo > 0; }
    // The height the list asks for when it follows its rows, its frame included.
    int _altoPedido(int anchoFilas) const;
    QScrollArea* _pagina() const;
    bool _hayEnvueltas() const;
    int _sumarAlturas(int anchoFilas) const;
    // Measures every row at row width `ancho`, unless they are measured for it.
    void _medir(int ancho) const;
    // Lays out the rows that wrap up to row `ultima`; gives whether a height changed.
    bool _medirHasta(int ultima) const;
    // The last row on screen (in the page around a list that takes its full height), -1 for none.
    int _ultimaMostrada() const;
    // Lays out the rows that wrap up to the last one shown, and the list again if that changed.
    void _medirMostradas();

    bool _ajustar = false;
    int _altoMaximo = 0;
    bool _divisores = false;
    Role _fondo = nullptr;
    mutable std::vector<PintorFila::Medida> _medidas;
    mutable bool _medidasValidas = false;
    mutable bool _midiendo = false;
    mutable int _alturaContenido = 0; // the sum of `_medidas`
    mutable int _anchoContenido = -1; // the row width `_medidas` were measured at
    mutable bool _envueltas = false;  // whether one of `_medidas` wraps
    mutable bool _iguales = false;    // whether `_medidas` are all one height, none wrapping or narrow
    mutable int _exactasHasta = 0;    // the rows before it are laid out, the wrapping ones too
    bool _mostrando = false;          // laying out the rows shown
    mutable int _anchoMedida = -1;    // while measuring for a width: that row width
    int _anchoMaquetado = -1;         // the row width the rows were last laid out at
    QString _claveActual;
    QPoint _raton{-1, -1};
    QPoint _soltado{-1, -1};
};

// Adds `lista`, one part of a longer page (`setAjustarAlContenido`), or a widget made of such
// lists, to the page's column so that its rows' insides line up with the column's edges: the rows'
// own inset (`sangria`: the kit list's, or `ListRow::kSangria` for rows made of widgets) lies in
// the column's margin, which must be at least that wide, and their hover and focus show there.
void ponerEnColumna(QBoxLayout* columna, QWidget* lista, int sangria = PintorFila::kSangria);

} // namespace tamarel

Q_DECLARE_METATYPE(tamarel::FilaLista)
