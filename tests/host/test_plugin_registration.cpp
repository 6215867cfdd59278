/*
 * Checks that RegisterPlatformPlugins asks the engine for one registrar per plugin name and
 * installs one service through each, in a fixed order. RecordingEngine hands out a
 * RecordingRegistrar for every name asked, and each registrar appends its own name and the service
 * set through it to the engine's one Log, so the log shows both the order and which registrar
 * received what.
 */
#include "plugin_registration.h"

#include <gtest/gtest.h>

using namespace tamarel;

namespace {

// Records, in order, which registrar was asked for and what the plugin installed through it.
struct Log {
    std::vector<std::pair<QString, QString>> entries;
};

class RecordingRegistrar : public platform::PluginRegistrar {
public:
    RecordingRegistrar(QString name, Log& log) : _name(std::move(name)), _log(log) {}
    QString pluginName() const override { return _name; }
    void setFileSaver(std::unique_ptr<platform::FileSaver> impl) override {
        // A null implementation is logged as "nada", so installing nothing shows up as a mismatch.
        record("FileSaver", impl != nullptr);
    }
    void setFilePicker(std::unique_ptr<platform::FilePicker> impl) override {
        record("FilePicker", impl != nullptr);
    }
    void setPdfPrinter(std::unique_ptr<platform::PdfPrinter> impl) override {
        record("PdfPrinter", impl != nullptr);
    }
    void setLinkOpener(std::unique_ptr<platform::LinkOpener> impl) override {
        record("LinkOpener", impl != nullptr);
    }
    // Secure storage takes no object, so a call is always logged as present.
    void useSystemSecureStorage() override { record("SecureStorage", true); }

private:
    void record(const char* what, bool present) {
        _log.entries.emplace_back(_name, present ? QString::fromUtf8(what) : QStringLiteral("nada"));
    }
    QString _name;
    Log& _log;
};

class RecordingEngine : public engine::Engine {
public:
    std::unique_ptr<platform::PluginRegistrar> registrarForPlugin(const QString& name) override {
        asked.push_back(name);
        // All registrars write into this engine's single log, so their entries keep one common
        // order.
        return std::make_unique<RecordingRegistrar>(name, log);
    }
    void setNextFrameCallback(std::function<void()>) override {}
    void reloadSystemFonts() override {}

    std::vector<QString> asked;
    Log log;
};

} // namespace

TEST(RegisterPlatformPlugins, RegistersTheFivePluginsInOrderEachThroughItsOwnRegistrar) {
    RecordingEngine engine;
    host::RegisterPlatformPlugins(&engine);

    const std::vector<std::pair<QString, QString>> expected{
        {"file_saving", "FileSaver"},   {"file_selection", "FilePicker"}, {"secure_storage", "SecureStorage"},
        {"pdf_printing", "PdfPrinter"}, {"link_opening", "LinkOpener"},
    };
    // Comparing pairs catches a service sent through the wrong plugin's registrar as well as a
    // wrong order.
    EXPECT_EQ(engine.log.entries, expected);
    EXPECT_EQ(engine.asked, (std::vector<QString>{"file_saving", "file_selection", "secure_storage",
                                                  "pdf_printing", "link_opening"}));
}
