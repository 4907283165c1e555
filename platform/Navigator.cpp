/*
 * Builds a row of eight tool buttons that step through and edit one TClientTable, and keeps each
 * button's enabled state in line with that table. The constructor makes the buttons from kButtons
 * in enum order and sends each click to Click. SetTable connects the table's DataChanged,
 * RecordChanged and StateChanged signals to UpdateButtons. Click commits the focused field, runs
 * the table action, reports any table or standard exception as a message instead of letting it
 * escape, and then recomputes the buttons.
 */
#include "platform/Navigator.h"

#include "platform/FieldBinding.h"
#include "store/ClientTable.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <exception>

namespace {

struct ButtonText {
    const char *name;
    const char *caption;
    const char *hint;
};

// Indexed by Navigator::Button, so its order must match the enum: entry i gives the object name,
// caption and hint of button i.
const ButtonText kButtons[Navigator::ButtonCount] = {
    {"NavFirst", "First", "First record"}, {"NavPrior", "Prior", "Prior record"},    {"NavNext", "Next", "Next record"},
    {"NavLast", "Last", "Last record"},    {"NavInsert", "Insert", "Insert record"}, {"NavEdit", "Edit", "Edit record"},
    {"NavPost", "Post", "Post edit"},      {"NavCancel", "Cancel", "Cancel edit"},
};

}   // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kButtons[i].name));
        b->setText(tr(kButtons[i].caption));
        b->setToolTip(tr(kButtons[i].hint));
        b->setAccessibleName(tr(kButtons[i].caption));
        b->setFocusPolicy(Qt::NoFocus);
        lay->addWidget(b);
        buttons[i] = b;
        // Each lambda captures its own i, so a click reaches Click with the matching Button value.
        connect(b, &QToolButton::clicked, this, [this, i] { Click(Button(i)); });
    }
    lay->addStretch();
    UpdateButtons();
}

void Navigator::SetTable(TClientTable *t)
{
    // Removes every connection from the old table to this navigator, so that table's signals no
    // longer update these buttons.
    if (table)
        disconnect(table, nullptr, this, nullptr);
    table = t;
    if (t) {
        connect(t, &TClientTable::DataChanged, this, &Navigator::UpdateButtons);
        connect(t, &TClientTable::RecordChanged, this, &Navigator::UpdateButtons);
        connect(t, &TClientTable::StateChanged, this, &Navigator::UpdateButtons);
    }
    UpdateButtons();
}

void Navigator::Click(Button b)
{
    // Also guards calls made from code: the action of a disabled button does nothing, so Click
    // cannot post outside an edit or step past either end.
    if (!table || !buttons[b]->isEnabled())
        return;
    // Buttons take no focus: the text being typed reaches its field first.
    FieldBinding::CommitFocused(window());
    // Errors are reported and absorbed here; the buttons are still updated afterwards, so they
    // match whatever state the table was left in.
    try {
        switch (b) {
        case First:
            table->First();
            break;
        case Prior:
            table->Prior();
            break;
        case Next:
            table->Next();
            break;
        case Last:
            table->Last();
            break;
        case Insert:
            // Insert appends a record; it does not insert at the current position.
            table->Append();
            break;
        case Edit:
            table->Edit();
            break;
        case Post:
            table->Post();
            break;
        case Cancel:
            table->Cancel();
            break;
        case ButtonCount:
            break;
        }
    } catch (const TableError &e) {
        FieldBinding::ReportError(e.text);
    } catch (const std::exception &e) {
        FieldBinding::ReportError(QString::fromUtf8(e.what()));
    }
    UpdateButtons();
}

void Navigator::UpdateButtons()
{
    // Every button stays off while there is no table or the table is inactive.
    bool on[ButtonCount] = {};
    if (table && table->Active()) {
        const DataSetState s = table->State();
        const bool editing = s == DataSetState::Edit || s == DataSetState::Insert;
        const int count = table->RecordCount();
        const int rec = table->RecNo();
        // A RecNo of 0 leaves both directions on. Example with count 5: rec 1 gives back false and
        // fwd true; rec 5 gives back true and fwd false; rec 3 gives both true.
        const bool back = count > 0 && (rec == 0 || rec > 1);
        const bool fwd = count > 0 && (rec == 0 || rec < count);
        on[First] = on[Prior] = back;
        on[Next] = on[Last] = fwd;
        on[Insert] = !editing;
        on[Edit] = !editing && count > 0;
        on[Post] = on[Cancel] = editing;
    }
    for (int i = 0; i < ButtonCount; ++i)
        buttons[i]->setEnabled(on[i]);
}
