// Renders every registered page to <out>/<name>-light.png and <out>/<name>-dark.png.
// Usage: tamarel-gallery [out-folder] [name-filter]
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "gallery.h"
#include "ui/kit/async_view.h"
#include "ui/kit/hoy.h"
#include "ui/kit/navigator.h"
#include "ui/kit/theme.h"
#include "ui/owner/owner_comun.h"
#include "ui/owner/owner_shell.h"
#include "ui/owner/reloj_dueno.h"

namespace tamarel::gallery {

namespace {
// Function-local static, so the vector is constructed on first call, which makes registerPage work
// at any point of static initialization. Pages stay in the order they were registered, and that is
// the order main renders them in.
std::vector<Page>& registry() {
    static std::vector<Page> r;
    return r;
}

// Only visible views count, so a hidden view that is still loading does not hold up the picture.
// Finding one visible view in Cargando is enough to keep waiting.
bool stillLoading(QWidget* window) {
    for (auto* v : window->findChildren<AsyncViewBase*>())
        if (v->isVisible() && v->estado() == AsyncViewBase::Estado::Cargando)
            return true;
    return false;
}

// Pumps events in 20 ms slices until no visible view is loading, or until 3 s have passed. The
// do-while runs at least one slice even when nothing is loading. A view that never leaves Cargando
// therefore costs about 3 s and is photographed still loading. The five extra passes afterwards
// let layout and paint work, posted by the last load, run before the grab.
void settle(QWidget* window) {
    QElapsedTimer t;
    t.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (stillLoading(window) && t.elapsed() < 3000);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}
} // namespace

// Nothing rejects a repeated name. Two pages with the same name would write the same file names,
// and the later page would replace the earlier one's pictures.
void registerPage(Page page) {
    registry().push_back(std::move(page));
}
const std::vector<Page>& pages() {
    return registry();
}

// A combo's list opens in its own top-level window, which window->grab() would not capture. So the
// list is opened, grabbed, and pinned as a QLabel child of window at the spot where it appeared.
// Then the real list is closed. The label belongs to window and goes away with it.
void fotoDeLista(QComboBox* combo, QWidget* window) {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    combo->showPopup();
    QWidget* lista = combo->view()->window();
    // Waits at most 50 × 10 ms for the list to appear. After that it grabs whatever state the list
    // is in.
    for (int i = 0; i < 50 && !lista->isVisible(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    auto* foto = new QLabel(window);
    foto->setPixmap(lista->grab());
    // Maps the list's screen position into window coordinates, so the picture covers the combo
    // exactly where the open list did.
    foto->setGeometry(QRect(window->mapFromGlobal(lista->mapToGlobal(QPoint(0, 0))), lista->size()));
    combo->hidePopup();
    foto->show();
    foto->raise();
}

} // namespace tamarel::gallery

int main(int argc, char** argv) {
    // An option is never taken for the folder to write into.
    if (argc > 1 && argv[1][0] == '-') {
        // Only -h and --help are answered on stdout with exit 0. Any other argument starting with
        // '-', for example "-x", prints the usage on stderr and exits with 2.
        const bool ayuda = std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0;
        std::fprintf(ayuda ? stdout : stderr, "Usage: tamarel-gallery [out-folder] [name-filter]\n");
        return ayuda ? 0 : 2;
    }
    // Defaults to the offscreen platform, so the tool runs without a display. A value already set
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace tamarel;
    Theme::install(app);
    // Animations off, so each picture shows widgets in their final state rather than
    // mid-transition.
    Theme::setAnimationsEnabled(false);
    fijarHoy(QDate(2026, 3, 14));
    // The clock as fixed as the date: 11:20 in Bogotá, far from the closing reminder of 23:00.
    const auto relojFijo = [] { return QDateTime(QDate(2026, 3, 14), QTime(16, 20), Qt::UTC); };
    owner::fijarAhora(relojFijo);

    // The default "gallery" is relative to the working directory. The dueno-metricas page reads
    // argument 1 with the same default, so its PDF lands beside the pictures; change both
    // together.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);
    int written = 0;
    for (const gallery::Page& page : gallery::pages()) {
        // Case-sensitive substring match on the page name. A filter of "credito" keeps
        // "dueno-credito-pago" and "dueno-credito-nuevo-ancho" alike.
        if (!filter.isEmpty() && !page.name.contains(filter))
            continue;
        // Each page is built from scratch twice, Light first and then Dark. page.build must
        // therefore tolerate a second call.
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            // The mode is set before any widget of this picture exists, so every widget is created
            // under it.
            Theme::instance().setMode(mode);
            auto* window = new QWidget;
            window->resize(page.size);
            auto* col = new QVBoxLayout(window);
            col->setContentsMargins(0, 0, 0, 0);
            auto* nav = new Navigator(window);
            col->addWidget(nav);
            // Pages reach the navigator only through navegadorKey, so it must point at this
            // window's navigator before page.build runs.
            navegadorKey = nav;
            window->show();
            // An active window, so that focused fields look focused in the pictures.
            window->activateWindow();
            QElapsedTimer activation;
            activation.start();
            // Waits at most 1 s for activation. If the window never becomes active, rendering goes
            // on anyway.
            while (!window->isActiveWindow() && activation.elapsed() < 1000)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            // Before each page: a page that sets its own moment gives the clock back when done.
            OwnerShell::setReloj(relojFijo);
            page.build(window);
            // The page's focus as it left it; the late activation of the window may take it away.
            QPointer<QWidget> focus = QApplication::focusWidget();
            gallery::settle(window);
            // Focus is restored only if it was lost, followed by a second settle so the restored
            // focus is painted.
            if (focus && !focus->hasFocus()) {
                focus->setFocus(Qt::OtherFocusReason);
                gallery::settle(window);
            }
            // The path is folder, name and mode name joined as "%1/%2-%3.png"; with out "shots"
            // and page "dueno-equipo", the Dark pass writes under shots/dueno-equipo- plus the
            // Dark mode's name.
            const QString file = QStringLiteral("%1/%2-%3.png").arg(out, page.name, themeModeName(mode));
            // A failed save is reported and left out of the count, and the loop moves on to the
            // next picture.
            if (!window->grab().save(file))
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            else
                ++written;
            delete window;
            // Handles events left behind by the destroyed window before the next page is built.
            QApplication::processEvents();
        }
    }
    std::printf("%d pictures in %s\n", written, qPrintable(out));
    // Exits with 1 when nothing was written, which also covers a filter that matched no page.
    return written > 0 ? 0 : 1;
}
