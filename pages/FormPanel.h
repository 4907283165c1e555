#pragma once
// A panel whose controls are placed in code (its page's resize routine), held in a frameless
// scroll area: when the window is smaller than the panel's least size the panel scrolls
// instead of letting its controls overlap.

#include <QScrollArea>
#include <QWidget>

class TFormPanel : public QWidget {
    Q_OBJECT
public:
    explicit TFormPanel(QWidget *parent = nullptr) : QWidget(parent) {}

    // The scroll area that holds the panel (made on first use), named name.
    QScrollArea *Holder(const char *name);

    // The least size at which the panel's controls fit: the panel scrolls below it, and
    // its holder keeps at least that width, so a splitter narrows the other side first.
    void SetLeastSize(const QSize &size);

signals:
    // The controls are to be placed (the page's routine): at every resize of the panel and when
    // the style or the letters change.
    void Resized();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
};

// Height of a one-line control under the style in use.
int LineHeight(const QWidget *control);
