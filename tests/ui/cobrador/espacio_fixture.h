#pragma once

#include <QLabel>
#include <QPushButton>
#include <optional>
#include <vector>

#include "support/async_test.h"
#include "ui/cobro_fixture.h"
#include "ui/kit/overlays.h"

// Helpers of the workspace screen tests: a page to come back to, the open dialog, snack bars and
// the outbox.
namespace tamarel::test {

class EspacioTest : public CobroTest {
protected:
    void SetUp() override {
        CobroTest::SetUp();
        nav->resetTo(new Screen);
    }

    // Pushes `pantalla` over the first page; resultado() and cerrada() tell how it left.
    template <class T> T* abrir(T* pantalla) {
        _salida = std::make_shared<Salida>();
        // The push may end after the test, when the window goes: the task and what it writes to
        // outlive the fixture.
        static auto* tareas = new std::vector<QCoro::Task<>>;
        tareas->push_back([](Navigator* n, Screen* p, std::shared_ptr<Salida> salida) -> QCoro::Task<> {
            auto fin = n->push(p);
            salida->resultado = co_await std::move(fin);
            salida->cerrada = true;
        }(nav, pantalla, _salida));
        return pantalla;
    }
    bool cerrada() const { return _salida && _salida->cerrada; }
    std::optional<QVariant> resultado() const { return _salida ? _salida->resultado : std::nullopt; }

    // The dialog on screen, if any.
    Dialog* dialogo() const {
        for (Dialog* d : ventana->findChildren<Dialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    int dialogosAbiertos() const {
        int n = 0;
        for (Dialog* d : ventana->findChildren<Dialog*>())
            n += d->isVisible() ? 1 : 0;
        return n;
    }
    static QString titulo(Dialog* d) { return d->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(); }
    static QStringList textos(QWidget* w) {
        QStringList out;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisibleTo(w))
                out << l->text();
        return out;
    }
    static void pulsar(QWidget* dentro, const QString& texto) {
        for (QPushButton* b : dentro->findChildren<QPushButton*>())
            if (b->text() == texto && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << texto.toStdString();
    }
    bool haySnack(const QString& texto) const {
        return esperarQue([this, texto] {
            for (QLabel* l : ventana->findChildren<QLabel*>())
                if (l->isVisible() && l->text() == texto)
                    return true;
            return false;
        });
    }

    std::vector<OutboxEntry> outbox() { return test::runTask(s->repo->pendientes()); }
    std::vector<OutboxEntry> outbox(const std::string& tipo) {
        std::vector<OutboxEntry> out;
        for (OutboxEntry& e : outbox())
            if (e.tipo == tipo)
                out.push_back(std::move(e));
        return out;
    }
    void sql(const std::string& sentencia) {
        test::runTask(s->db->run([sentencia](SQLite::Database& db) { db.exec(sentencia); }));
    }

private:
    struct Salida {
        std::optional<QVariant> resultado;
        bool cerrada = false;
    };
    std::shared_ptr<Salida> _salida;
};

} // namespace tamarel::test
