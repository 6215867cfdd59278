#pragma once

#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tamarel {

// The bar on top of a page: back button, title, and icon actions on the right.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(QWidget* parent = nullptr);

    // At most kTextoEtiquetaMaximo characters of it.
    void setTitle(const QString& title);
    QString title() const;
    void setBackVisible(bool visible);
    // An icon action; the tool tip is its name for the user.
    QToolButton* addAction(char16_t glyph, const QString& toolTip, std::function<void()> onClick);
    // Any widget at the right end (a badge, a chip).
    void addWidget(QWidget* widget);

signals:
    void backClicked();

private:
    QToolButton* _back;
    QLabel* _title;
    QHBoxLayout* _actions;
};

} // namespace tamarel
