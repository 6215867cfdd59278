#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

#include "ui/kit/screen.h"
#include "ui/owner/envio_dialogo.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace tamarel {

class TextField;

// Creates a client on the server, or edits one. Closes with true once the server has saved it.
class ClienteFormScreen : public Screen {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    explicit ClienteFormScreen(std::optional<Json> cliente, QWidget* parent = nullptr);

    // The id a new client is sent with; the same for every try of this form.
    QString idNuevo() const { return _idNuevo; }
    std::optional<QString> rutaElegida() const { return _ruta; }
    bool guardando() const { return _guardando; }
    // The route read has been answered, or has failed.
    bool rutasLeidas() const { return _rutasLeidas; }
    // The seven values as they go out ("nombre" to "rutaId"), nulls included.
    Json valores() const;
    QCoro::Task<> guardar();
    QCoro::Task<> cargarRutas();
    // Set once a save got no answer: the server may hold it, so whoever opened the form reads its
    // page again when the form goes, however it goes. It outlives the form.
    std::shared_ptr<const bool> sinRespuesta() const { return _sinRespuesta; }
    // While a new client's reply is lost, its fields are held and a retry sends the body first sent.
    bool sostenido() const { return _sostenidos.sostenidos(); }

private:
    // The record's text under `key`, in full; none for a new client or a missing value.
    std::optional<QString> guardado(const char* key) const;
    void _ponerRutas(const std::vector<Json>& rutas);
    void _ponerGuardando(bool guardando);
    // "Guardar" acts only while nothing is in flight and every field holds what it can send.
    void _revisarGuardar();

    std::optional<Json> _cliente;
    QString _idNuevo;
    std::map<std::string, TextField*> _campos;
    QPlainTextEdit* _notas = nullptr;
    QComboBox* _rutas = nullptr;
    QPushButton* _guardar = nullptr;
    std::optional<QString> _ruta;
    bool _guardando = false;
    bool _rutasLeidas = false;
    std::shared_ptr<bool> _sinRespuesta = std::make_shared<bool>(false);
    owner::CamposSostenidos _sostenidos;
    std::optional<Json> _cuerpoEnviado;
};

} // namespace tamarel
