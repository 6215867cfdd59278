#pragma once

#include <QObject>

namespace tamarel::platform {

// Reports a dialog's end, whichever way it comes, through one signal that a coroutine can await.
class DialogWatcher : public QObject {
    Q_OBJECT
signals:
    void done(int result);
};

} // namespace tamarel::platform
