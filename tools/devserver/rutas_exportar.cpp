/*
 * Builds and reads .xlsx workbooks for three owner routes: a full export of the business's tables
 * and cash records over a date range, a blank client template with an instructions sheet, and a
 * client import. Exports go through hojaDe, which turns a table into a Hoja of headings and JSON
 * rows, and libro, which writes the sheets with libxlsxwriter into a temporary file and returns
 * its bytes. The import runs the other way. leerLibro unzips the upload with minizip and parses
 * the first worksheet into rows of text, and each row is then checked with pesosDe, frecuenciaDe
 * and problemaDeuda. Without confirmar the import only reports what it would do; with it, routes,
 * clients and debts are created in the same pass.
 */
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <minizip/unzip.h>
#include <tuple>
#include <xlsxwriter.h>

#include "rutas.h"

// Spreadsheets: the export of a range, the client template, and the client import read back from
// the template's layout (first sheet, headings in row 1).
namespace tamarel::devserver {

using test::Request;
using test::Response;

namespace {

// Upper bound on the number of installments an imported debt may need: problemaDeuda rejects a row
// whose debt divided by its installment value, rounded up, is above this.
constexpr std::int64_t kMaxCuotas = 1000;
const char* kMimeXlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
// The template's headings in sheet order. The import finds columns by heading text in row 1, not
// by position.
const std::vector<std::string> kColumnas = {"nombre", "documento", "telefono", "direccion", "barrio",
                                            "ruta",   "debe_hoy",  "cuota",    "frecuencia"};

// One line of the template's instructions per column, with the example client's value.
const std::vector<std::tuple<std::string, std::string, Json>> kAyuda = {
    {"nombre", "Nombre completo del cliente. Obligatorio.", "María Ejemplo"},
    {"documento", "Cédula. Si ya hay un cliente con esa cédula, la fila se omite.", "10203040"},
    {"telefono", "Celular o teléfono.", "3001234567"},
    {"direccion", "Dirección de la casa o del negocio.", "Calle 1 # 2-3"},
    {"barrio", "Barrio.", "Centro"},
    {"ruta", "Nombre de la ruta. Si no existe, se crea.", "Centro"},
    {"debe_hoy", "Cuánto debe hoy, en pesos. Vacío o 0 si no debe. No se descuenta de su capital.", 150000},
    {"cuota", "Valor de cada cuota, en pesos. Obligatorio si debe.", 10000},
    {"frecuencia", "Cada cuánto paga: diario, semanal, quincenal o mensual. Obligatorio si debe.", "diario"},
};

// A string field of a JSON object. A missing key, or a value that is a number, null or anything
// else but a string, gives "".
std::string str(const Json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One worksheet to write: its name, its headings in column order, and its rows as JSON objects
// keyed by those headings.
struct Hoja {
    std::string nombre;
    std::vector<std::string> columnas;
    std::vector<Json> filas;
};

// The writer works on a path, so the sheets go into a file in a temporary directory and the reply
// carries that file's bytes as an xlsx download. Headings are bold on row 0, and filas[r] goes on
// row r+1. Only number, string and boolean values are written; a missing key, null, object or
// array leaves the cell blank.
Response libro(const std::vector<Hoja>& hojas) {
    QTemporaryDir dir;
    const std::string ruta = dir.filePath(QStringLiteral("libro.xlsx")).toStdString();
    lxw_workbook* wb = workbook_new(ruta.c_str());
    lxw_format* negrita = workbook_add_format(wb);
    format_set_bold(negrita);
    for (const Hoja& h : hojas) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, h.nombre.c_str());
        for (std::size_t c = 0; c < h.columnas.size(); ++c)
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), h.columnas[c].c_str(), negrita);
        for (std::size_t r = 0; r < h.filas.size(); ++r)
            for (std::size_t c = 0; c < h.columnas.size(); ++c) {
                // A row without this heading's key reads as null and becomes a blank cell, so rows
                // with fewer fields than the headings are still written.
                const Json& v = h.filas[r].contains(h.columnas[c]) ? h.filas[r][h.columnas[c]] : Json();
                const auto fila = static_cast<lxw_row_t>(r + 1);
                const auto col = static_cast<lxw_col_t>(c);
                if (v.is_number())
                    worksheet_write_number(ws, fila, col, v.get<double>(), nullptr);
                else if (v.is_string())
                    worksheet_write_string(ws, fila, col, v.get<std::string>().c_str(), nullptr);
                else if (v.is_boolean())
                    worksheet_write_boolean(ws, fila, col, v.get<bool>(), nullptr);
            }
    }
    // workbook_close is the call that writes the file. When it fails, the reply is a 500 and
    // nothing is read back.
    if (workbook_close(wb) != LXW_NO_ERROR)
        return Response::error(500, "excel", "No se pudo generar el Excel.");
    // The file is read while dir is still in scope. The directory and the workbook in it are
    // removed when dir is destroyed at return.
    QFile f(QString::fromStdString(ruta));
    f.open(QIODevice::ReadOnly);
    Response r;
    r.body = f.readAll().toStdString();
    r.contentType = kMimeXlsx;
    return r;
}

// When campoFecha is given, a row is kept only if the first ten characters of that field lie
// between desde and hasta inclusive. The comparison is on text, which orders YYYY-MM-DD dates
// correctly. A row without the field reads as "", which sorts before any non-empty desde, so the
// row is dropped. Headings are the union of the kept rows' keys in the order first met, so a sheet
// with no kept rows ends with no headings.
Hoja hojaDe(const char* nombre, const Tabla& tabla, const char* campoFecha, const std::string& desde,
            const std::string& hasta) {
    Hoja h{nombre, {}, {}};
    for (const auto& f : tabla.filas()) {
        if (campoFecha) {
            const std::string d = str(f.row, campoFecha).substr(0, 10);
            if (d < desde || d > hasta)
                continue;
        }
        for (auto it = f.row.begin(); it != f.row.end(); ++it)
            if (std::find(h.columnas.begin(), h.columnas.end(), it.key()) == h.columnas.end())
                h.columnas.push_back(it.key());
        h.filas.push_back(f.row);
    }
    return h;
}

// The entry's bytes, or none.
std::optional<std::string> leerEntrada(unzFile z, const char* nombre) {
    // unzLocateFile makes the named entry current. If the entry is absent or cannot be opened, the
    // caller gets nothing.
    if (unzLocateFile(z, nombre, 0) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK)
        return std::nullopt;
    std::string datos;
    char buf[65536];
    int n = 0;
    // Reads in 64 KiB chunks. Once more than 64 MiB have gathered, the loop stops and the bytes
    // read so far are returned, which caps what one entry can take.
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) {
        datos.append(buf, static_cast<std::size_t>(n));
        if (datos.size() > 64u * 1024 * 1024)
            break;
    }
    unzCloseCurrentFile(z);
    // A negative count is a minizip read error. Zero is the normal end of the entry.
    if (n < 0)
        return std::nullopt;
    return datos;
}

// The first sheet's cells as texts, row by row ("A1" style references; shared and inline strings).
std::optional<std::vector<std::vector<std::string>>> leerLibro(const std::string& bytes) {
    // unzOpen takes a path, so the uploaded bytes are first written to a file in a temporary
    // directory, which is removed on return.
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("importar.xlsx"));
    {
        // The inner scope closes the file, so all its bytes are written before unzOpen reads it.
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly))
            return std::nullopt;
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    unzFile z = unzOpen(ruta.toStdString().c_str());
    if (!z)
        return std::nullopt;
    std::vector<std::string> compartidas;
    // The shared-strings entry may be absent, and then every "s" cell below reads as "". Each <si>
    // item is one string, and its <t> runs are joined, so rich text made of several runs becomes
    // one text. The vector index matches the index stored in cells.
    if (auto ss = leerEntrada(z, "xl/sharedStrings.xml")) {
        QXmlStreamReader x(QByteArray::fromStdString(*ss));
        std::string actual;
        bool dentro = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                dentro = true;
                actual.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && dentro) {
                actual += x.readElementText().toStdString();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                compartidas.push_back(actual);
                dentro = false;
            }
        }
    }
    // Only the first worksheet's part is read, and the archive is closed before it is parsed.
    auto hoja = leerEntrada(z, "xl/worksheets/sheet1.xml");
    unzClose(z);
    if (!hoja)
        return std::nullopt;
    std::vector<std::vector<std::string>> filas;
    QXmlStreamReader x(QByteArray::fromStdString(*hoja));
    // fila stays -1 until the first <row>, so cells outside a row are ignored. col becomes -1 for
    // a cell whose reference is out of range, and that cell's values are dropped.
    int fila = -1, col = 0;
    QString tipo;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            // Row numbers are 1-based, so r="1" becomes index 0. A missing or non-numeric r reads
            // as 0 and gives -1. That, like any index above 100000, makes the whole read fail.
            fila = x.attributes().value(QLatin1String("r")).toInt() - 1;
            if (fila < 0 || fila > 100000)
                return std::nullopt;
            // Rows the sheet leaves out stay as empty vectors, so indices keep matching sheet
            // rows.
            if (static_cast<int>(filas.size()) <= fila)
                filas.resize(fila + 1);
        } else if (x.isStartElement() && x.name() == QLatin1String("c") && fila >= 0) {
            const QString ref = x.attributes().value(QLatin1String("r")).toString();
            col = 0;
            // The reference's leading letters form a base-26 number. "C7" gives 3, then 2 after
            // the decrement. "AB2" gives 1*26+2 = 28, then 27.
            for (QChar ch : ref) {
                if (!ch.isLetter())
                    break;
                col = col * 26 + (ch.toUpper().unicode() - 'A' + 1);
            }
            col -= 1;
            tipo = x.attributes().value(QLatin1String("t")).toString();
            // Indices above 100, that is columns past "CW", are ignored.
            if (col < 0 || col > 100)
                col = -1;
        } else if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t")) &&
                   fila >= 0 && col >= 0) {
            // Both <v> (a stored value, including a formula's cached result) and <t> (inline
            // string text) are read. The text is appended, so the several runs of an inline string
            // join into one cell.
            std::string v = x.readElementText().toStdString();
            if (tipo == QLatin1String("s")) {
                // A shared-string index past the table reads as "" instead of failing.
                const std::size_t i = static_cast<std::size_t>(std::atoll(v.c_str()));
                v = i < compartidas.size() ? compartidas[i] : std::string();
            }
            auto& celdas = filas[fila];
            if (static_cast<int>(celdas.size()) <= col)
                celdas.resize(col + 1);
            celdas[col] += v;
        }
    }
    // Malformed sheet XML rejects the whole upload rather than returning the rows parsed so far.
    if (x.hasError())
        return std::nullopt;
    return filas;
}

// Trims spaces, tabs and line breaks at both ends. "  Centro \n" gives "Centro", and a cell of
// only whitespace gives "".
std::string recortar(std::string s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A peso amount as a spreadsheet holds it: a number cell ("150000", "150000.0") or a text with
// "$" and "." between thousands ("$ 150.000"). Empty reads 0; anything else is no amount.
std::optional<std::int64_t> pesosDe(const std::string& celda) {
    // Dollar signs and spaces are removed anywhere in the cell, so "$ 150.000" becomes "150.000".
    std::string s;
    for (char ch : celda)
        if (ch != '$' && ch != ' ')
            s += ch;
    if (s.empty())
        return 0;
    static const QRegularExpression entero(QStringLiteral("^(\\d+)(\\.0+)?$"));
    static const QRegularExpression miles(QStringLiteral("^\\d{1,3}(\\.\\d{3})+$"));
    const QString t = QString::fromStdString(s);
    QString digitos;
    // The thousands pattern is tried first. "150.000" also fits the whole-number pattern as 150
    // with a ".000" decimal, but here it gives 150000. "150000.0" fits only the second pattern and
    // gives 150000. "150.5", "-5" and "1,000" fit neither, so amounts are never negative.
    if (miles.match(t).hasMatch())
        digitos = QString(t).remove(QLatin1Char('.'));
    else if (auto m = entero.match(t); m.hasMatch())
        digitos = m.captured(1);
    else
        return std::nullopt;
    bool ok = false;
    const qlonglong v = digitos.toLongLong(&ok);
    // A run of digits too long for toLongLong fails here and counts as no amount.
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// The engine's frequency for the sheet's word, or none.
std::optional<std::string> frecuenciaDe(const std::string& celda) {
    // Surrounding spaces and case are ignored, so " Semanal " gives "weekly".
    const QString f = QString::fromStdString(celda).trimmed().toLower();
    if (f == QLatin1String("diario") || f == QLatin1String("diaria"))
        return "daily";
    if (f == QLatin1String("semanal"))
        return "weekly";
    if (f == QLatin1String("quincenal"))
        return "biweekly";
    if (f == QLatin1String("mensual"))
        return "monthly";
    return std::nullopt;
}

// Why a row's debt cannot come in, or empty when it can (a row without debt always can).
std::string problemaDeuda(std::optional<std::int64_t> deuda, std::optional<std::int64_t> cuota,
                          const std::optional<std::string>& frecuencia) {
    // The checks run in this order, and a row gets only the first problem found. An empty debt
    // cell reads 0 and passes without looking at cuota or frecuencia.
    if (!deuda)
        return "La deuda no es un valor en pesos.";
    if (*deuda == 0)
        return {};
    // An empty cuota cell reads 0 and stops here, which also keeps the division below from
    // dividing by zero.
    if (!cuota || *cuota < 1)
        return "Escriba el valor de la cuota.";
    if (!frecuencia)
        return "Escriba la frecuencia: diario, semanal, quincenal o mensual.";
    // This is the ceiling of debt over installment. 150000 / 10000 needs 15 installments and
    // passes. 150001 / 10000 leaves a remainder, so it needs 16. 150000 / 100 needs 1500, which is
    // above kMaxCuotas.
    if (*deuda / *cuota + (*deuda % *cuota == 0 ? 0 : 1) > kMaxCuotas)
        return "La cuota es muy pequeña para esa deuda.";
    return {};
}

} // namespace

void rutasExportar(Contexto& c) {
    c.route("GET", "/exportar/todo", [](Negocio& n, const Request& req) {
        soloDueno(req);
        // When a bound is missing, the default sorts before or after every YYYY-MM-DD text, so the
        // export covers all rows.
        const std::string desde = req.param("desde").value_or("0000-00-00");
        const std::string hasta = req.param("hasta").value_or("9999-99-99");
        // Clients are exported whole. The other tables are filtered on their own date field.
        std::vector<Hoja> hojas = {
            hojaDe("Clientes", n.clientes, nullptr, desde, hasta),
            hojaDe("Créditos", n.creditos, "fecha_inicio", desde, hasta),
            hojaDe("Pagos", n.pagos, "fecha", desde, hasta),
            hojaDe("Gastos", n.gastos, "fecha", desde, hasta),
            hojaDe("Capital", n.capitalMovs, "fecha", desde, hasta),
        };
        // Closings and cash movements are kept in maps by collector and then by day, so their
        // sheets get fixed headings and are filled here. The day key is compared whole, without
        // cutting it to ten characters.
        Hoja cierres{"Cierres", {"cobrador", "fecha", "diferencia"}, {}};
        Hoja caja{"Caja", {"cobrador", "fecha", "tipo", "monto", "nota"}, {}};
        for (const auto& [cobrador, dias] : n.cierres)
            for (const auto& [fecha, cierre] : dias)
                if (fecha >= desde && fecha <= hasta)
                    cierres.filas.push_back({{"cobrador", n.nombreUsuario(cobrador)},
                                             {"fecha", fecha},
                                             {"diferencia", cierre["diferencia"]}});
        // Each movement of a day in range becomes one row. A movement without monto shows 0, and a
        // missing tipo or nota shows as "".
        for (const auto& [cobrador, dias] : n.movimientos)
            for (const auto& [fecha, movs] : dias)
                if (fecha >= desde && fecha <= hasta)
                    for (const Json& m : movs)
                        caja.filas.push_back({{"cobrador", n.nombreUsuario(cobrador)},
                                              {"fecha", fecha},
                                              {"tipo", str(m, "tipo")},
                                              {"monto", m.contains("monto") ? m["monto"] : Json(0)},
                                              {"nota", str(m, "nota")}});
        hojas.push_back(cierres);
        hojas.push_back(caja);
        // A filtered sheet with no rows in range has no headings. It gets an "id" heading so that
        // no sheet is written without columns.
        for (Hoja& h : hojas)
            if (h.columnas.empty())
                h.columnas = {"id"};
        return libro(hojas);
    });

    c.route("GET", "/importar/plantilla", [](Negocio&, const Request& req) {
        soloDueno(req);
        // The import reads the first sheet: it holds the headings only, so a template sent back
        // untouched imports nobody. The example lives on the instructions sheet.
        Hoja datos{"Clientes", kColumnas, {}};
        // One row per kAyuda entry. The example keeps its JSON type, so the debe_hoy and cuota
        // examples are written as number cells.
        Hoja ayuda{"Instrucciones", {"columna", "qué escribir", "ejemplo"}, {}};
        for (const auto& [columna, explicacion, ejemplo] : kAyuda)
            ayuda.filas.push_back(
                {{"columna", columna}, {"qué escribir", explicacion}, {"ejemplo", ejemplo}});
        return libro({datos, ayuda});
    });

    // Takes a base64 xlsx from the JSON body and marks each data row as crear, omitir or error.
    // The counts, new route names and per-row detail are computed in the same way whether or not
    // the call confirms; only confirming stores routes, clients and debts.
    c.route("POST", "/importar/clientes", [](Negocio& n, const Request& req) {
        soloDueno(req);
        const Json body = req.json();
        const std::string b64 = str(body, "archivo");
        // Only a JSON true confirms. A missing key or any other value leaves the call a preview.
        const bool confirmar = body.contains("confirmar") && body["confirmar"] == true;
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(b64));
        // Empty decoded bytes, or more than 5 MiB of them, are refused before anything is
        // unzipped.
        if (bytes.isEmpty() || bytes.size() > 5242880)
            return Response::error(400, "archivo-invalido", "El archivo no es un Excel válido.");
        const auto libroLeido = leerLibro(bytes.toStdString());
        // A first sheet with no rows at all is refused here, which makes filas[0] valid below.
        if (!libroLeido || libroLeido->empty())
            return Response::error(400, "archivo-invalido", "El archivo no es un Excel válido.");
        const auto& filas = *libroLeido;
        std::map<std::string, std::size_t> indice;
        // Headings are matched after trimming. If two columns share a heading, the later one wins.
        for (std::size_t i = 0; i < filas[0].size(); ++i)
            indice[recortar(filas[0][i])] = i;
        if (!indice.count("nombre"))
            return Response::error(400, "plantilla-invalida", "Use la plantilla: falta la columna nombre.");
        // Trimmed text of the named column in row f. The result is "" when the heading is absent
        // or the row is shorter than that column.
        const auto celda = [&](const std::vector<std::string>& f, const char* col) {
            auto it = indice.find(col);
            return it != indice.end() && it->second < f.size() ? recortar(f[it->second]) : std::string();
        };
        // The set starts with existing clients' documents and gains each created row's document. A
        // second row with the same documento in one file is therefore omitted, in preview too.
        std::set<std::string> documentos;
        for (const auto& f : n.clientes.filas())
            if (!str(f.row, "documento").empty())
                documentos.insert(str(f.row, "documento"));
        // Route names are matched exactly after trimming, so "centro" and "Centro" are different
        // routes.
        std::map<std::string, std::string> rutas; // by name
        for (const auto& f : n.rutas.filas())
            rutas[str(f.row, "nombre")] = str(f.row, "id");
        std::int64_t clientes = 0, creditos = 0, totalDeuda = 0, omitidos = 0, errores = 0;
        Json nuevas = Json::array(), detalle = Json::array();
        // Index 0 holds the headings. Data rows start at 1 and are reported as sheet row r+1.
        for (std::size_t r = 1; r < filas.size(); ++r) {
            const auto& f = filas[r];
            // Rows of only whitespace, and rows the sheet left out (empty vectors), are skipped
            // with no detail line.
            if (std::all_of(f.begin(), f.end(), [](const std::string& s) { return recortar(s).empty(); }))
                continue;
            const std::string nombre = celda(f, "nombre"), documento = celda(f, "documento");
            Json linea = {{"fila", r + 1}, {"nombre", nombre}};
            const std::optional<std::int64_t> deuda = pesosDe(celda(f, "debe_hoy"));
            const std::optional<std::int64_t> cuota = pesosDe(celda(f, "cuota"));
            const std::optional<std::string> frecuencia = frecuenciaDe(celda(f, "frecuencia"));
            // A missing name takes precedence over debt problems. Problems are tested before the
            // duplicate check, so a bad row with a known document counts as an error, not as
            // omitted.
            const std::string problema =
                nombre.empty() ? "Falta el nombre." : problemaDeuda(deuda, cuota, frecuencia);
            if (!problema.empty()) {
                ++errores;
                linea["accion"] = "error";
                linea["motivo"] = problema;
            } else if (!documento.empty() && documentos.count(documento)) {
                ++omitidos;
                linea["accion"] = "omitir";
                linea["motivo"] = "Ya existe un cliente con ese documento.";
            } else {
                ++clientes;
                documentos.insert(documento);
                linea["accion"] = "crear";
                linea["motivo"] = "";
                const std::string ruta = celda(f, "ruta");
                // Each new route name is listed once. The map entry added here, with an empty id
                // in preview, lets later rows with that name find it.
                if (!ruta.empty() && !rutas.count(ruta)) {
                    nuevas.push_back(ruta);
                    // When confirming, the route is stored with a fresh id, no collector and
                    // version 1, stamped with n.next().
                    rutas[ruta] = confirmar ? n.nuevoId("r-") : std::string();
                    if (confirmar)
                        n.rutas.put(Json{{"id", rutas[ruta]},
                                         {"nombre", ruta},
                                         {"cobrador_id", nullptr},
                                         {"activo", true},
                                         {"version", 1}},
                                    n.next());
                }
                // deuda holds a value here because problemaDeuda found no problem. For the same
                // reason, cuota and frecuencia hold values whenever deuda is above 0.
                if (*deuda > 0) {
                    ++creditos;
                    totalDeuda += *deuda;
                }
                if (confirmar) {
                    const std::string id = n.nuevoId("cl-");
                    // An empty documento is stored as null, not "". A client without a route gets
                    // a null rutaId.
                    n.crearCliente(Json{{"id", id},
                                        {"nombre", nombre},
                                        {"documento", documento.empty() ? Json(nullptr) : Json(documento)},
                                        {"telefono", celda(f, "telefono")},
                                        {"direccion", celda(f, "direccion")},
                                        {"barrio", celda(f, "barrio")},
                                        {"rutaId", ruta.empty() ? Json(nullptr) : Json(rutas[ruta])}});
                    if (*deuda > 0)
                        n.crearDeudaImportada(id, *deuda, *cuota, *frecuencia);
                }
            }
            detalle.push_back(linea);
        }
        return Response::json({{"clientes", clientes},
                               {"creditos", creditos},
                               {"totalDeuda", totalDeuda},
                               {"rutasNuevas", nuevas},
                               {"omitidos", omitidos},
                               {"errores", errores},
                               {"filas", detalle}});
    });
}

} // namespace tamarel::devserver
