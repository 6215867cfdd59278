#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/kit/hoy.h"
#include "ui/kit/navigator.h"
#include "ui/kit/theme.h"

namespace tamarel::test {

// Runs the event loop until `done` holds or `ms` pass; true when it held. The default limit is
// only reached when something is wrong, and is long enough for a machine loaded by other builds.
template <class Pred> bool waitUntil(Pred done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The visible button under `root` with exactly this text, if any.
inline QPushButton* boton(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// A main window with the application's navigator in it.
struct Ventana {
    Ventana() {
        window.resize(480, 800);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        col->addWidget(nav);
        navegadorKey = nav;
        window.show();
        window.activateWindow();
        // Focus checks need the window to be the active one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    template <class T = QWidget> T* find(const QString& name) const { return window.findChild<T*>(name); }
    // The visible label with exactly this text, if any.
    QLabel* label(const QString& text) const {
        for (QLabel* l : window.findChildren<QLabel*>())
            if (l->isVisible() && l->text() == text)
                return l;
        return nullptr;
    }
    QWidget window;
    Navigator* nav;
};

} // namespace tamarel::test

// The test program's entry: a QApplication with the kit's theme, no animations, a fixed today.
#define TAMAREL_KIT_TEST_MAIN()                                                                              \
    int main(int argc, char** argv) {                                                                        \
        QApplication app(argc, argv);                                                                        \
        tamarel::Theme::install(app);                                                                        \
        tamarel::Theme::setAnimationsEnabled(false);                                                         \
        tamarel::fijarHoy(QDate(2024, 3, 14));                                                               \
        ::testing::InitGoogleTest(&argc, argv);                                                              \
        return RUN_ALL_TESTS();                                                                              \
    }
