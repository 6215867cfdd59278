#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QComboBox;
class QWidget;

namespace tamarel::gallery {

// One picture of the gallery. `build` gets the window, whose navigator is navegadorKey: it pushes
// its screens there and may open dialogs, sheets and snack bars (without awaiting them). The
// picture is taken once every loader on screen has finished.
struct Page {
    QString name;
    QSize size;
    std::function<void(QWidget* window)> build;
};

void registerPage(Page page);
// Opens the list of `combo` and lays its picture over `window` where it opened (the list is a
// window of its own, which a picture of `window` leaves out).
void fotoDeLista(QComboBox* combo, QWidget* window);
const std::vector<Page>& pages();

struct Registrar {
    Registrar(QString name, QSize size, std::function<void(QWidget*)> build) {
        registerPage({std::move(name), size, std::move(build)});
    }
};

} // namespace tamarel::gallery

// Registers a page from any file of tools/gallery:
//   TAMAREL_GALLERY_PAGE(homeCobrador, "home-cobrador", 420, 860) { navegadorKey->open(...); }
#define TAMAREL_GALLERY_PAGE(id, name, width, height)                                                        \
    static void id(QWidget* window);                                                                         \
    static const ::tamarel::gallery::Registrar id##Registrar(QStringLiteral(name), QSize(width, height),     \
                                                             id);                                            \
    static void id([[maybe_unused]] QWidget* window)
