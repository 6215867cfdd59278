#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace tamarel {

// Spanish (Colombia) for the whole process: the default locale, which a widget takes when it is
// made (the calendar's month and day names come from it), and Qt's own texts. The host program
// calls it before it makes its first window, the gallery and the tests through Theme::install;
// a window made before still follows, because the application announces the change to it.
// Header-only, so that the host program, which does not link the kit, sets it up the same way.
inline void instalarIdioma() {
    const QLocale espanol(QLocale::Spanish, QLocale::Colombia);
    QLocale::setDefault(espanol);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const QString nombre = QStringLiteral("tamarelTextosQt");
    if (!app->findChild<QTranslator*>(nombre, Qt::FindDirectChildrenOnly)) {
        auto* textos = new QTranslator(app);
        textos->setObjectName(nombre);
        if (textos->load(espanol, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(textos);
        else
            delete textos;
    }
    QEvent cambio(QEvent::LocaleChange);
    QCoreApplication::sendEvent(app, &cambio);
}

} // namespace tamarel
