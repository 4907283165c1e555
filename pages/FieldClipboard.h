#pragma once
// "Copy", "Cut" and "Paste" for the text fields of the "Contacts", "Notes" and "Letters"
// pages, and FLDFOCUSED, the last of those fields that was entered (the target of "Paste").

#include <QList>
#include <QObject>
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

    // The fields in the order Copy and Cut visit them.
    const QList<QWidget *> &Fields() const { return fields; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The last field in the order that holds a selection; null when none.
    QWidget *LastSelecting() const;
    // A field changed while another control has the focus writes its text now.
    static void WriteBack(QWidget *field);

    TWorkspace &ws;
    QList<QWidget *> fields;
};
