#pragma once

#include <QString>
#include <qcorotask.h>
#include <vector>

#include "data/store/read_models.h"
#include "ui/kit/screen.h"

namespace tamarel {

class FilasClientes;
class Lista;
class Services;
class TextField;

// "¿A quién le presta?": the client picker of the "Nuevo" sheet. A tapped client replaces it by
// the lending screen.
class ElegirClienteScreen : public Screen {
    Q_OBJECT
public:
    explicit ElegirClienteScreen(QWidget* parent = nullptr);

    // The client rows on screen.
    int filas() const;

signals:
    // A search's answer is on screen.
    void mostrado();

protected:
    // The search field takes the focus when the picker first shows.
    void showEvent(QShowEvent* event) override;

private:
    void _buscar(QString texto);
    // Shows the answer of `lectura`, the search for `texto`, unless a newer search was typed.
    QCoro::Task<> _esperar(QString texto, QCoro::Task<std::vector<ClienteLocal>> lectura);
    void _mostrar(std::vector<ClienteLocal> clientes);
    void _elegir(const ClienteLocal& cliente);

    Services* _services;
    QString _ultimo;
    bool _enfocado = false;
    TextField* _campo = nullptr;
    FilasClientes* _modelo = nullptr;
    Lista* _lista = nullptr;
};

} // namespace tamarel
