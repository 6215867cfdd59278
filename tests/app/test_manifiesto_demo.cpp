// The program against the demo business, as `make run` starts them: the updater finds the
// running version published, and the settings' version row reads up to date.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include "data/updates/actualizador.h"
#include "platform/platform.h"
#include "rutas.h"
#include "servidor_local/servidor_local.h"
#include "support/async_test.h"
#include "ui/kit/theme.h"
#include "ui/version_tile.h"

using namespace tamarel;

namespace {

TEST(ManifiestoDemo, ElProgramaSeVeAlDiaContraElNegocioDeDemostracion) {
    test::FakeServer server;
    devserver::NegocioOptions options;
    // The demo business is pinned to a fixed day so its data does not depend on the run date.
    options.hoy = "2026-03-10";
    options.sembrar = false;
    auto negocio = devserver::abrirNegocio(server, options);

    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    // The manifest comes from the fake server and downloads go to a temporary folder, which is
    // checked to stay empty at the end.
    Actualizador actualizador(QUrl(server.baseUrlQ() + QStringLiteral("/version.json")), carpeta.path());
    const QString version = platform::programVersion();
    // The tile is built before the check runs, so its text must follow the updater's state change
    // rather than a state read at construction.
    VersionTile fila(version, &actualizador);
    test::runTask(actualizador.revisar());

    EXPECT_EQ(actualizador.estado(), EstadoActualizacion::alDia);
    EXPECT_FALSE(actualizador.nueva().has_value());
    // One manifest request per check; a second fetch or none at all fails here.
    EXPECT_EQ(server.count("GET", "/version.json"), 1);
    const auto publicada = VersionPublicada::desdeJson(devserver::manifiestoDemo()["windows"]);
    ASSERT_TRUE(publicada.has_value()) << "the manifest has the form the updater reads";
    // A zero comparison means the demo manifest's Windows entry publishes exactly the version the
    // program reports.
    EXPECT_EQ(compararVersiones(publicada->version, version), 0);

    bool alDia = false;
    for (QLabel* l : fila.findChildren<QLabel*>())
        alDia = alDia ||
                l->text() == QStringLiteral("Versión ") + version + QStringLiteral(" · se actualiza sola");
    EXPECT_TRUE(alDia);
    // Nothing was downloaded.
    EXPECT_TRUE(QDir(carpeta.path()).entryList(QDir::Files).isEmpty());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Installs the theme, since the version tile's labels are built under it.
    Theme::install(app);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
