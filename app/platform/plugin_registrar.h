#pragma once

#include "platform/platform.h"
#include "platform/secure_storage.h"

#include <QString>
#include <memory>

namespace tamarel::platform {

// What a platform plugin receives from the engine: the place to install its implementation. The
// plugin libraries see only this header, so every call goes into the application's own registry.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    // The name the registrar was asked for, e.g. "file_saver".
    virtual QString pluginName() const = 0;
    virtual void setFileSaver(std::unique_ptr<FileSaver> impl) = 0;
    virtual void setFilePicker(std::unique_ptr<FilePicker> impl) = 0;
    virtual void setPdfPrinter(std::unique_ptr<PdfPrinter> impl) = 0;
    virtual void setLinkOpener(std::unique_ptr<LinkOpener> impl) = 0;
    // The session secrets go to the system keyring store (with its private-file fallback).
    virtual void useSystemSecureStorage() = 0;
};

// The registrar that installs into this process's registry.
std::unique_ptr<PluginRegistrar> makeRegistrar(QString pluginName);

} // namespace tamarel::platform
