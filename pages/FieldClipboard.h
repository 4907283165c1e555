#pragma once
// "Copy", "Cut" and "Paste" for the text fields of the "Contacts", "Notes" and "Letters"
// pages, and FLDFOCUSED, the last of those fields that was entered. The commands act on one
// field the user sees: the one whose own menu is open, else the field entered last when it
// is on the page shown; never on a field of a hidden page.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QWidget;
class TWorkspace;

class TFieldClipboard : public QObject {
    Q_OBJECT
public:
    // Made once the pages exist. The commands are the items of PopupMenu5 (the context menu
    // of Edit1 and Edit2) and are added to the photo menu that the toolbar's "Menu" pops up.
    TFieldClipboard(TWorkspace &workspace, QWidget *mainWindow);

    QMenu *PopupMenu5 = nullptr;
    QAction *mnuCopy = nullptr;
    QAction *mnuCut = nullptr;
    QAction *mnuPaste = nullptr;

    void mnuCopyClick();
    void mnuCutClick();
    void mnuPasteClick();
    // The enter handler of every one of the fields: FLDFOCUSED := its name.
    void FieldEnter(QWidget *field);

    // The fields in the order of the field table.
    const QList<QWidget *> &Fields() const { return fields; }
    // The field the commands act on now; null when there is none.
    QWidget *Target() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A field changed while another control has the focus writes its text now.
    static void WriteBack(QWidget *field);
    // Ctrl+C, Ctrl+X and Ctrl+V pressed while a menu that shows them is open.
    bool MenuShortcut(QMenu *menu, QEvent *event);

    TWorkspace &ws;
    QList<QWidget *> fields;
    QList<QMenu *> menus;                                              // the menus that offer the commands
    QList<std::pair<QAction *, QKeySequence::StandardKey>> commands;   // each with its keys
    QPointer<QWidget> menuField;                                       // the field whose own menu is open
};
