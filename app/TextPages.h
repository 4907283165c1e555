#pragma once
// What the help and getting-started windows share: a hidden text whose fixed line ranges
// are their pages, a read-only centred text that shows one page, and controls placed in
// code whenever the window's size or style changes.

#include <QWidget>

class QPlainTextEdit;
class QTextEdit;

class TTextPagesWindow : public QWidget {
    Q_OBJECT
public:
    explicit TTextPagesWindow(QWidget *parent = nullptr);

protected:
    // The hidden text, read from a resource of the program.
    QPlainTextEdit *MakeHiddenText(const char *name, const QString &resource);
    // The read-only text that shows a page, centred.
    QTextEdit *MakeShownText(const char *name, const QString &accessibleName);
    // Lines first to last (both included) of the hidden text, one per line.
    static QString Lines(const QPlainTextEdit *text, int first, int last);

    // Places the controls; runs at every resize and change of style or letters.
    virtual void PlaceControls() {}
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
};
