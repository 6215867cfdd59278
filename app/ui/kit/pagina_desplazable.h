#pragma once

#include <QScrollArea>
#include <memory>

namespace tamarel {

// The scroll area of a screen's page (resizable, without a frame). The page goes in when the area
// itself is styled, which is once the screen has its place: a scroll area asks its page for its
// size hint, again on every style change (as when the screen joins the navigator), and that styles
// every widget of the page, so a page set before the screen has its place is styled twice. Until
// then the page has no parent, since a hidden child is styled with its parent all the same.
// Every scrolling page of the kit is one (`makeScroll` makes one too).
class PaginaDesplazable : public QScrollArea {
public:
    explicit PaginaDesplazable(QWidget* parent = nullptr);

    // Takes the page; it is in the area from the area's first styling on. A page made in place,
    // as a child of the area's viewport (a screen's content made once the screen has its place),
    // goes in at once: it is not moved, so it is styled once all the same.
    void ponerPagina(QWidget* pagina);
    // Puts the page in at once (a screen that shows before it is styled).
    void colocar();
    // Keeps `alto` pixels at the bottom free of the page and of its scroll bar: the room a floating
    // button takes, which then covers nothing of the page.
    void reservarAbajo(int alto);

protected:
    bool event(QEvent* event) override;
    // The page stays where the user left it when the focus moves by itself (a focused button that
    // its screen disables hands the focus on); only Tab brings the new focus into view.
    bool focusNextPrevChild(bool next) override;

private:
    std::unique_ptr<QWidget> _pendiente;
    QWidget* _hueco = nullptr;
};

} // namespace tamarel
