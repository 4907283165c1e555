/*
 * Records which of the Contacts, Notes and Letters text fields was entered last, and runs shared
 * Copy, Cut and Paste actions on one of them. Focus-in on each listed field reaches FieldEnter
 * through the event filter, which stores the field's name in the workspace's FLDFOCUSED. A
 * triggered action first commits the focused field and then runs its handler. The handler asks
 * Target for a field: the one whose PopupMenu5 is open, else the last-entered field if it is
 * visible. Cut and Paste then write the changed text back through the field's binding unless the
 * field still has the focus.
 */
#include "pages/FieldClipboard.h"

#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/PageUtil.h"
#include "pages/Workspace.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

// The three pages must already exist in the workspace, because their fields are read here. Each
// field gets this object as its event filter, so entering any of them updates FLDFOCUSED.
TFieldClipboard::TFieldClipboard(TWorkspace &workspace, QWidget *mainWindow) : QObject(mainWindow), ws(workspace)
{
    setObjectName(QStringLiteral("FieldClipboard"));
    TContactsPage *c = ws.Contacts;
    TNotesPage *n = ws.Notes;
    TLettersPage *l = ws.Letters;
    fields = {c->Edit1,  c->Edit2,  c->Edit3,  c->Edit4,  c->Edit5,  c->Edit6,  c->Edit7,  c->Edit8,  c->Edit9,
              c->Edit10, c->Edit11, n->Edit12, n->Edit13, l->Edit14, l->Edit42, l->Edit43, l->Edit44, l->Edit45,
              l->Edit46, l->Edit47, l->Edit48, c->Edit33, c->Edit51, c->Memo1,  l->Memo2,  n->Memo3};
    for (QWidget *f : std::as_const(fields))
        f->installEventFilter(this);

    PopupMenu5 = Named(new QMenu(mainWindow), "PopupMenu5");
    // Builds one action and records it with its standard key for MenuShortcut. When triggered, the
    // action commits the focused field and then runs the handler through Guarded.
    auto item = [this](const char *name, const QString &caption, QKeySequence::StandardKey key,
                       void (TFieldClipboard::*handler)()) {
        QAction *a = Named(PopupMenu5->addAction(caption), name);
        a->setShortcut(key);
        commands.append({a, key});
        // Only while the menu is open: the fields keep their own Ctrl+C, Ctrl+X and Ctrl+V.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, [this, handler] {
            FieldBinding::CommitFocused(ws.MainWidget());
            Guarded([this, handler] { (this->*handler)(); });
        });
        return a;
    };
    mnuCopy = item("mnuCopy", QStringLiteral("Copy"), QKeySequence::Copy, &TFieldClipboard::mnuCopyClick);
    mnuCut = item("mnuCut", QStringLiteral("Cut"), QKeySequence::Cut, &TFieldClipboard::mnuCutClick);
    mnuPaste = item("mnuPaste", QStringLiteral("Paste"), QKeySequence::Paste, &TFieldClipboard::mnuPasteClick);
    // Only Edit1 and Edit2 replace their own context menu with PopupMenu5. The field is kept in
    // menuField, so the commands act on it even when another field was entered last.
    for (QLineEdit *e : {c->Edit1, c->Edit2}) {
        e->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(e, &QWidget::customContextMenuRequested, this, [this, e](const QPoint &pos) {
            menuField = e;
            PopupMenu5->popup(e->mapToGlobal(pos));
        });
    }
    // The field of the menu is forgotten once a chosen item has run.
    connect(PopupMenu5, &QMenu::aboutToHide, this, [this] {
        // aboutToHide comes before the chosen item is triggered, so clearing waits for the next
        // turn of the event loop. If the menu has been shown again by then, menuField stays.
        QTimer::singleShot(0, this, [this] {
            if (!PopupMenu5->isVisible())
                menuField = nullptr;
        });
    });
    menus = {PopupMenu5};
    // The toolbar's "Menu" ("Popup Menu for Copy/Paste") pops up the photo menu: it offers them too.
    if (QMenu *photo = c->PopupMenu1) {
        photo->addSeparator();
        photo->addActions({mnuCopy, mnuCut, mnuPaste});
        // Opened from the photo menu, the commands use the last-entered field rather than one left
        // over from PopupMenu5.
        connect(photo, &QMenu::aboutToShow, this, [this] { menuField = nullptr; });
        menus.append(photo);
    }
    for (QMenu *m : std::as_const(menus))
        m->installEventFilter(this);
}

bool TFieldClipboard::eventFilter(QObject *watched, QEvent *event)
{
    // Focus-in on a listed field updates FLDFOCUSED. A key press in one of the menus is consumed
    // only when it matches a command; every other event goes on to the base filter.
    if (event->type() == QEvent::FocusIn) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && fields.contains(w))
            FieldEnter(w);
    } else if (event->type() == QEvent::KeyPress) {
        if (auto *m = qobject_cast<QMenu *>(watched); m && menus.contains(m) && MenuShortcut(m, event))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool TFieldClipboard::MenuShortcut(QMenu *menu, QEvent *event)
{
    // The cast holds because eventFilter calls this only for KeyPress events.
    auto *key = static_cast<QKeyEvent *>(event);
    // The first command whose standard key the press matches is triggered, and the rest are not
    // tried.
    for (const auto &[a, standard] : std::as_const(commands)) {
        if (!key->matches(standard))
            continue;
        // As if the item were clicked: the menu goes, then the command runs.
        menu->hide();
        a->trigger();
        return true;
    }
    return false;
}

void TFieldClipboard::FieldEnter(QWidget *field) { ws.FLDFOCUSED = field->objectName(); }

QWidget *TFieldClipboard::Target() const
{
    // A field whose own menu is open wins. If it has become hidden, the lookup falls back to
    // FLDFOCUSED.
    if (menuField && menuField->isVisible())
        return menuField;
    for (QWidget *f : fields) {
        // The first field with the stored name decides. If it is hidden, as on a page not shown,
        // there is no target, and no other field is looked for.
        if (f->objectName() == ws.FLDFOCUSED)
            return f->isVisible() ? f : nullptr;
    }
    return nullptr;
}

void TFieldClipboard::WriteBack(QWidget *field)
{
    if (field == QApplication::focusWidget())
        return;   // written when it is left, as typing is
    // A field that has no binding keeps its change in the widget only.
    if (FieldBinding *b = FieldBinding::Of(field))
        b->WriteIfChanged();
}

void TFieldClipboard::mnuCopyClick()
{
    // A field without a selection leaves the clipboard as it is.
    QWidget *f = Target();
    // Copy changes no field's text, so unlike Cut and Paste it writes nothing back.
    if (auto *e = qobject_cast<QLineEdit *>(f))
        e->copy();
    else if (auto *m = qobject_cast<QPlainTextEdit *>(f))
        m->copy();
}

void TFieldClipboard::mnuCutClick()
{
    // Only the field the user sees loses its selection.
    QWidget *f = Target();
    if (auto *e = qobject_cast<QLineEdit *>(f))
        e->cut();
    else if (auto *m = qobject_cast<QPlainTextEdit *>(f))
        m->cut();
    else
        return;
    // Cut and Paste change the text, so the binding is told. With no target, both return before
    // this line.
    WriteBack(f);
}

void TFieldClipboard::mnuPasteClick()
{
    QWidget *target = Target();
    if (auto *e = qobject_cast<QLineEdit *>(target))
        e->paste();
    else if (auto *m = qobject_cast<QPlainTextEdit *>(target))
        m->paste();
    else
        return;
    WriteBack(target);
}
