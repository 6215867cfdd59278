/*
 * Sets a PDF's information dictionary in its own module, for the report writer to load on demand.
 * The exported function parses the given bytes in memory, then finds the trailer's /Info
 * dictionary or creates and links a new one. It sets the title, author, creator and creation date,
 * then writes the whole document back to memory. Any std::exception thrown while reading or
 * writing becomes false, with its message in `error`.
 */
#include "ui/owner/informacion_pdf/informacion_pdf.h"

// qpdf's own smart pointers are std::shared_ptr from here on.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {

std::string fechaPdf(const QDateTime& t) {
    // The offset is in minutes. Example: five hours behind UTC gives -300, which is written as
    // "-05'00'" (300/60 = 5 hours, 300%60 = 0 minutes).
    const int offset = t.offsetFromUtc() / 60;
    // The date prefix is quoted as literal text, and the time is written in t's own zone to match
    // the offset appended next.
    QString s = t.toString(QStringLiteral("'D:'yyyyMMddHHmmss"));
    if (offset == 0)
        s += u'Z';
    else
        s += QString::asprintf("%c%02d'%02d'", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                               std::abs(offset) % 60);
    return s.toStdString();
}

} // namespace

// Qt 6.4's writer cannot set the author: the information dictionary is written again with qpdf.
extern "C" __attribute__((visibility("default"))) bool
tamarel_escribir_informacion_pdf(const QByteArray& pdf, const QString& autor, const QDateTime& creado,
                                 QByteArray& salida, QString& error) {
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        // The name only labels the in-memory document in qpdf's messages. The bytes are read from
        // the QByteArray directly.
        doc.processMemoryFile("informe.pdf", pdf.constData(), static_cast<size_t>(pdf.size()));
        QPDFObjectHandle trailer = doc.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A document without an /Info dictionary gets a new indirect one, linked from the trailer.
        if (!info.isDictionary()) {
            info = doc.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("Análisis financiero"));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(autor.toStdString()));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString("Tamarel"));
        // The creation date is a plain string, not a Unicode one, because the "D:" form built
        // above is ASCII.
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(fechaPdf(creado)));
        QPDFWriter w(doc);
        w.setOutputMemory();
        w.write();
        std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
        salida =
            QByteArray(reinterpret_cast<const char*>(b->getBuffer()), static_cast<qsizetype>(b->getSize()));
        return true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
}
