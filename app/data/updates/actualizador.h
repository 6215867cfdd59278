#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

class QNetworkAccessManager;
class QTimer;

namespace tamarel {

enum class EstadoActualizacion { alDia, descargando, lista, instalando, error };

// One platform entry of the version manifest.
struct VersionPublicada {
    QString version;
    QUrl url;
    QString sha256;
    // The installer's size in bytes, when the manifest states it ("size").
    std::optional<qint64> tamano;

    // None unless the value is an object with an https "url", a lower-case 64-digit "sha256" and a
    // "version" any text a file name can hold, with no "/" and no ".." (it becomes part of the
    // installer's name); a "size", when present, must be a whole number of bytes above 0.
    static std::optional<VersionPublicada> desdeJson(const nlohmann::ordered_json& value);
};

// -1, 0 or 1 by the first three numeric parts; everything from the first "+" on is ignored.
int compararVersiones(const QString& a, const QString& b);

// Finds, downloads, verifies and starts new installers. One per process (instance()); tests may
// make their own with a manifest address and an updates folder of their choosing.
class Actualizador : public QObject {
    Q_OBJECT
public:
    static Actualizador& instance();

    // An empty `carpeta` means "actualizaciones" in the application-support folder; an empty
    // `versionActual` means the program's own version; a null `http` means a client of its own (a
    // given one becomes its child).
    explicit Actualizador(QUrl manifestUrl, QString carpeta = {}, QString versionActual = {},
                          QNetworkAccessManager* http = nullptr, QObject* parent = nullptr);
    ~Actualizador() override;

    EstadoActualizacion estado() const { return _estado; }
    std::optional<QString> nueva() const { return _nueva; }
    std::optional<QString> instalador() const { return _instalador; }
    bool revisando() const { return _revisando; }

    // First call only: a check every 4 hours and one at once.
    void iniciar();
    // One check, and a download when a newer version is published. Never raises.
    QCoro::Task<> revisar();
    // Starts the verified installer and ends the program; raises when it cannot be started.
    QCoro::Task<> instalar();
    // At start-up: finds a verified installer left by an earlier run and removes the rest.
    QCoro::Task<> cargarPendiente();

    // Time limits of the download, shortened by tests.
    std::chrono::milliseconds limiteManifiesto{20000};
    std::chrono::milliseconds limiteCabeceras{30000};
    std::chrono::milliseconds limiteBloque{60000};
    // Size limits: a manifest or an installer past them is refused (an installer also past the
    // size its manifest states). Lowered by tests.
    qint64 maxManifiesto = 64 * 1024;
    qint64 maxInstalador = qint64(512) * 1024 * 1024;

signals:
    void changed();

private:
    QCoro::Task<QString> _descargar(VersionPublicada entrada);
    QString _carpeta() const;
    QString _versionActual() const;
    void _registrarHuella(const QString& version, const QString& sha256);
    std::optional<QString> _huellaRegistrada(const QString& version) const;

    QNetworkAccessManager* _http;
    QUrl _manifestUrl;
    QTimer* _timer = nullptr;
    bool _revisando = false;
    EstadoActualizacion _estado = EstadoActualizacion::alDia;
    std::optional<QString> _nueva;
    std::optional<QString> _instalador;
    // Digest checked in this run for `_instalador`; an installer found at start-up is checked
    // against the digest recorded beside it when it was downloaded.
    std::optional<QString> _huella;
    QString _carpetaFija;
    QString _versionFija;
};

} // namespace tamarel
