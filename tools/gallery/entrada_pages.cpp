// Typed input the fields refuse, and the program's own save and open dialogs.
#include <QFileDialog>
#include <QVBoxLayout>

#include "gallery.h"
#include "platform/qt_platform.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/format.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlays.h"
#include "ui/kit/pesos_field.h"
#include "ui/kit/screen.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

using namespace tamarel;

TAMAREL_GALLERY_PAGE(kitCamposRechazados, "kit-campos-rechazados", 480, 720) {
    auto* s = new Screen;
    s->appBar()->setTitle(QStringLiteral("Crédito"));
    navegadorKey->open(s);
    auto* d = new Dialog(QStringLiteral("Modificar la deuda total"));
    d->content()->addWidget(makeLabel(QStringLiteral("Hoy debe ") + pesos(100000) + QStringLiteral(".")));
    auto* campo = new PesosField(QStringLiteral("Nuevo saldo total"));
    // Twenty nines, past the 19 digits of the largest signed 64-bit integer.
    campo->setText(QStringLiteral("99999999999999999999"));
    d->content()->addWidget(campo);
    auto* motivo = new TextField(QStringLiteral("Motivo (opcional)"));
    // 24 characters repeated 50 times, 1,200 in all.
    motivo->setText(QStringLiteral("Acuerdo con el cliente. ").repeated(50));
    d->content()->addWidget(motivo);
    d->addCancel();
    // The save action does nothing; the page only pictures the dialog.
    d->addAction(QStringLiteral("Guardar"), ButtonVariant::Filled, [] {});
    showModal(window, d);
}

// The Qt file dialog as the program opens it, shown inside the picture's window.
static void dialogoArchivo(QWidget* window, bool guardar) {
    auto* col = static_cast<QVBoxLayout*>(window->layout());
    // Hides the navigator so the dialog, added to the window's own vertical layout, fills the
    // window.
    window->findChild<Navigator*>()->hide();
    auto* dialog = new QFileDialog(window);
    // Qt::Widget makes the dialog a child drawn inside the window rather than a window of its own,
    // which a picture of the window would leave out.
    dialog->setWindowFlags(Qt::Widget);
    // Only Qt's own dialog can be embedded this way; a native one is drawn by the system.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setWindowTitle(guardar ? QStringLiteral("Guardar archivo") : QStringLiteral("Elegir archivo"));
    dialog->setNameFilter(
        guardar ? platform::saveFilterFor(QStringLiteral("pdf"), QStringLiteral("application/pdf"))
                : platform::openFilterFor(QStringLiteral("Excel"), {QStringLiteral("xlsx")}));
    platform::prepareFileDialog(*dialog);
    if (guardar)
        dialog->selectFile(QStringLiteral("analisis_financiero_2026-03-01_2026-03-14"));
    col->addWidget(dialog);
    dialog->show();
}

TAMAREL_GALLERY_PAGE(dialogoGuardar, "dialogo-guardar", 800, 560) {
    dialogoArchivo(window, true);
}
TAMAREL_GALLERY_PAGE(dialogoAbrir, "dialogo-abrir", 800, 560) {
    dialogoArchivo(window, false);
}
