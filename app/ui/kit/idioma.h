#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <cstring>

namespace tamarel {

// Qt's Spanish texts are Spain's: its file dialogs speak of "fichero" and "directorio". These are the
// words of Colombia for the texts those dialogs show, asked before Qt's own; any other text is
// left to Qt's.
class TextosColombia : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* contexto, const char* fuente, const char* = nullptr,
                      int = -1) const override {
        struct Texto {
            const char* contexto;
            const char* fuente;
            const char* texto;
        };
        static const Texto kTextos[] = {
            {"QFileDialog", "File &name:", "&Nombre de archivo:"},
            {"QFileDialog", "Files of type:", "Archivos de tipo:"},
            {"QFileDialog", "Look in:", "Buscar en:"},
            {"QFileDialog", "Directory:", "Carpeta:"},
            {"QFileDialog", "Directories", "Carpetas"},
            {"QFileDialog", "File Folder", "Carpeta"},
            {"QFileDialog", "Parent Directory", "Carpeta superior"},
            {"QFileDialog", "Go to the parent directory", "Ir a la carpeta superior"},
            {"QFileDialog", "Find Directory", "Buscar carpeta"},
            {"QFileDialog", "All Files (*)", "Todos los archivos (*)"},
            {"QFileDialog", "Show &hidden files", "Mostrar archivos &ocultos"},
            {"QFileDialog", "&Rename", "Cambiar &nombre"},
            {"QFileDialog", "Change to list view mode", "Cambiar a vista de lista"},
            {"QFileDialog", "Could not delete directory.", "No se pudo borrar la carpeta."},
            {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
             "El archivo %1 ya existe.\n¿Desea reemplazarlo?"},
            {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
             "%1\nNo se encontró el archivo.\nRevise que el nombre del archivo sea correcto."},
            {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
             "%1\nNo se encontró la carpeta.\nRevise que el nombre de la carpeta sea correcto."},
            {"QFileSystemModel", "Invalid filename", "Nombre de archivo no válido"},
            {"QAbstractFileIconProvider", "Folder", "Carpeta"},
            {"QAbstractFileIconProvider", "File", "Archivo"},
            {"QAbstractFileIconProvider", "Drive", "Unidad"},
            {"QFileSystemModel", "Date Modified", "Fecha de modificación"},
        };
        if (!contexto || !fuente)
            return {};
        for (const Texto& t : kTextos)
            if (std::strcmp(t.contexto, contexto) == 0 && std::strcmp(t.fuente, fuente) == 0)
                return QString::fromUtf8(t.texto);
        return {};
    }
};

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
        // Installed last, it is asked first.
        auto* colombia = new TextosColombia(app);
        colombia->setObjectName(QStringLiteral("tamarelTextosColombia"));
        QCoreApplication::installTranslator(colombia);
    }
    QEvent cambio(QEvent::LocaleChange);
    QCoreApplication::sendEvent(app, &cambio);
}

} // namespace tamarel
