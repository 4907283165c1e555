/*
 * Keeps a widget and one field of a TClientTable's current record in step. A Bind overload creates
 * the binding as a QObject child of its control. Attach then removes any earlier binding on that
 * control, wires the table and control signals in Connect, and shows the field once. Table signals
 * lead to ReloadFrom, which shows the field unless the user has typed over it on the same record.
 * Control signals, the focus-out filter and CommitFocused lead to WriteIfChanged, which calls
 * Write only when the control's value differs from what was shown and from the field. The writing
 * and showing flags keep the two paths from re-entering each other, and failed remembers a refused
 * value so it is reported once.
 */
#include "platform/FieldBinding.h"

#include "platform/DateEdit.h"
#include "platform/Dialogs.h"
#include "platform/MemoEdit.h"
#include "platform/TableGrid.h"
#include "store/ClientTable.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QtDebug>
#include <exception>

namespace {

// The handler lives in a function-local static, so it exists on first use and is shared by every
// binding; it stays empty until SetErrorHandler sets one.
std::function<void(const QString &)> &ErrorHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

}   // namespace

void FieldBinding::ReportError(const QString &text)
{
    // An installed handler takes the text; without one the error box shows it.
    if (ErrorHandler())
        ErrorHandler()(text);
    else
        ShowErrorBox(text);
}

void FieldBinding::SetErrorHandler(std::function<void(const QString &)> handler) { ErrorHandler() = std::move(handler); }

// The control becomes the QObject parent, so deleting the control deletes the binding; control and
// table are QPointer members, so they read as null once destroyed, which the guards in the other
// methods check.
FieldBinding::FieldBinding(Kind k, QWidget *c, TClientTable *t, const QString &field, WriteMoment m)
    : QObject(c), kind(k), control(c), table(t), fieldName(field), moment(m)
{
    setObjectName(QStringLiteral("FieldBinding"));
}

// Other FieldBinding direct children of the same control are deleted, so Of finds one binding per
// control; Reload then forces the field over whatever the control held.
FieldBinding *FieldBinding::Attach(FieldBinding *b)
{
    // One binding per control: a new one replaces the old.
    const auto old = b->control->findChildren<FieldBinding *>(QString(), Qt::FindDirectChildrenOnly);
    for (FieldBinding *o : old)
        if (o != b)
            delete o;
    b->Connect();
    b->Reload();
    return b;
}

FieldBinding *FieldBinding::Bind(QLineEdit *edit, TClientTable *t, const QString &field, WriteMoment m)
{
    return Attach(new FieldBinding(Kind::Line, edit, t, field, m));
}

FieldBinding *FieldBinding::Bind(QPlainTextEdit *memo, TClientTable *t, const QString &field, WriteMoment m)
{
    return Attach(new FieldBinding(Kind::Memo, memo, t, field, m));
}

FieldBinding *FieldBinding::Bind(QComboBox *combo, TClientTable *t, const QString &field, WriteMoment m)
{
    return Attach(new FieldBinding(Kind::Combo, combo, t, field, m));
}

FieldBinding *FieldBinding::Bind(QCheckBox *check, TClientTable *t, const QString &field, WriteMoment m)
{
    return Attach(new FieldBinding(Kind::Check, check, t, field, m));
}

FieldBinding *FieldBinding::Bind(DateEdit *date, TClientTable *t, const QString &field, WriteMoment m)
{
    return Attach(new FieldBinding(Kind::Date, date, t, field, m));
}

FieldBinding *FieldBinding::Bind(QLabel *label, TClientTable *t, const QString &field)
{
    // Plain text format makes a field value containing markup show literally.
    label->setTextFormat(Qt::PlainText);
    // Labels never write, because WriteIfChanged returns early for Kind::Label, so the moment
    // given here has no effect.
    return Attach(new FieldBinding(Kind::Label, label, t, field, WriteMoment::OnLeaving));
}

// Walks from the widget up through its parents and returns the first binding that is a direct
// child. It stops at the window, so a binding in an enclosing window is never taken. For example,
// the line edit inside an editable combo box finds the combo's binding.
FieldBinding *FieldBinding::Of(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (auto *b = w->findChild<FieldBinding *>(QString(), Qt::FindDirectChildrenOnly))
            return b;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

FieldBinding *FieldBinding::WriterOf(QWidget *root, const TClientTable *t, const QString &field)
{
    if (!root || !t)
        return nullptr;
    // All descendants are searched, and the first match wins. Labels and memos are skipped because
    // WriteText refuses them.
    const auto all = root->findChildren<FieldBinding *>();
    for (FieldBinding *b : all) {
        if (b->table != t || b->fieldName != field || !b->control)
            continue;
        if (b->kind != Kind::Label && b->kind != Kind::Memo)
            return b;
    }
    return nullptr;
}

bool FieldBinding::WriteText(const QString &text)
{
    if (!control || !table || !table->Active())
        return false;
    switch (kind) {
    case Kind::Check:
        // Only the exact texts "True" and "False" are accepted; anything else fails before the
        // control is touched.
        if (text != QLatin1String("True") && text != QLatin1String("False"))
            return false;
        ShowValue(text == QLatin1String("True"));
        break;
    case Kind::Combo: {
        auto *c = static_cast<QComboBox *>(control.data());
        // A fixed list accepts an empty text, which clears the selection, or one of its entries;
        // an editable box takes any text.
        if (!c->isEditable() && !text.isEmpty() && c->findText(text) < 0)
            return false;
        ShowValue(text);
        break;
    }
    case Kind::Line:
    case Kind::Date:
        ShowValue(text);
        break;
    case Kind::Memo:
    case Kind::Label:
        return false;
    }
    const int no = FieldNo();
    WriteIfChanged();
    // The control shows the field again: what was written, or the old value when refused.
    const bool refused = failed.isValid();
    Reload();
    if (refused || no < 0)
        return false;
    try {
        // Success needs the control's value after the reload to equal the field in the control's
        // form, so a value the table stored in another form counts as not written as given.
        return ControlValue() == FieldValue(no);
    } catch (const std::exception &) {
        return false;
    }
}

// The showing flag is set so ReloadFrom and WriteIfChanged both return early while the list
// changes. The earlier flag and blocking state are saved so that nested refills restore correctly.
FieldBinding::ComboRefill::ComboRefill(QComboBox *b) : box(b), binding(Of(b))
{
    text = box->currentText();
    wasBlocked = box->blockSignals(true);
    if (binding) {
        wasShowing = binding->showing;
        binding->showing = true;
    }
}

FieldBinding::ComboRefill::~ComboRefill()
{
    // box is a QPointer, so a box destroyed during the refill is left alone.
    if (!box)
        return;
    // Reselects the remembered text by exact, case-sensitive match; findText gives -1 when the
    // entry is gone, which clears the selection.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (box->isEditable()) {
        // The line edit has its own signals, which the box's blocking does not cover, so they are
        // blocked while the typed text is put back.
        const QSignalBlocker blockEdit(box->lineEdit());
        box->setEditText(text);
    }
    // Restoring the saved state rather than unblocking keeps an outer block in force.
    box->blockSignals(wasBlocked);
    if (binding)
        binding->showing = wasShowing;
}

void FieldBinding::CommitFocused(QWidget *window)
{
    if (!window)
        return;
    QWidget *focus = window->focusWidget();
    // Falls back to the application's focus widget when the window has none recorded.
    if (!focus)
        focus = QApplication::focusWidget();
    // Only a control in the same top-level window as window is committed.
    if (!focus || focus->window() != window->window())
        return;
    // A grid's cell editor writes through the binding of its column.
    if (TableGrid *grid = TableGrid::Around(focus); grid && grid->CommitEditor())
        return;
    // When no grid editor handled the commit, the binding of the focused control, or of the bound
    // control around it, writes.
    if (FieldBinding *b = Of(focus))
        b->WriteIfChanged();
}

void FieldBinding::Connect()
{
    if (table) {
        // Record changes, state changes and writes to this field reload as not moved, so typed
        // text survives while the field still holds what was shown. DataChanged reloads as moved,
        // so typed text survives only on the same record identity.
        connect(table, &TClientTable::RecordChanged, this, [this] { ReloadFrom(false); });
        connect(table, &TClientTable::DataChanged, this, [this] { ReloadFrom(true); });
        connect(table, &TClientTable::StateChanged, this, [this] { ReloadFrom(false); });
        connect(table, &TClientTable::FieldWritten, this, [this](int f) {
            // Writes to other fields are ignored; the field number is looked up by name on each
            // call.
            if (f == FieldNo())
                ReloadFrom(false);
        });
    }
    switch (kind) {
    case Kind::Line: {
        auto *e = static_cast<QLineEdit *>(control.data());
        // Enter or focus out (the edit's own signal covers both).
        connect(e, &QLineEdit::editingFinished, this, &FieldBinding::WriteIfChanged);
        if (moment == WriteMoment::AtOnce)
            connect(e, &QLineEdit::textEdited, this, &FieldBinding::WriteIfChanged);
        break;
    }
    case Kind::Memo: {
        auto *m = static_cast<QPlainTextEdit *>(control.data());
        if (moment == WriteMoment::AtOnce)
            connect(m, &QPlainTextEdit::textChanged, this, &FieldBinding::WriteIfChanged);
        // Besides the AtOnce path, the memo writes on focus out through eventFilter.
        m->installEventFilter(this);
        break;
    }
    case Kind::Combo: {
        auto *c = static_cast<QComboBox *>(control.data());
        if (moment == WriteMoment::AtOnce)
            connect(c, &QComboBox::activated, this, &FieldBinding::WriteIfChanged);
        // A list refilled by code is no user change: show the field again.
        auto reshow = [this] {
            if (!showing)
                ReloadFrom(true);
        };
        // The showing check keeps ComboRefill's changes from reloading; its destructor restores
        // the box instead.
        connect(c->model(), &QAbstractItemModel::modelReset, this, reshow);
        connect(c->model(), &QAbstractItemModel::rowsInserted, this, reshow);
        connect(c->model(), &QAbstractItemModel::rowsRemoved, this, reshow);
        c->installEventFilter(this);
        if (c->lineEdit())
            connect(c->lineEdit(), &QLineEdit::returnPressed, this, &FieldBinding::WriteIfChanged);
        break;
    }
    case Kind::Check: {
        auto *c = static_cast<QCheckBox *>(control.data());
        if (moment == WriteMoment::AtOnce)
            connect(c, &QCheckBox::toggled, this, &FieldBinding::WriteIfChanged);
        // The filter adds a write on focus out, which is the only write for OnLeaving check boxes.
        c->installEventFilter(this);
        break;
    }
    case Kind::Date: {
        auto *d = static_cast<DateEdit *>(control.data());
        connect(d, &DateEdit::EditingFinished, this, &FieldBinding::WriteIfChanged);
        if (moment == WriteMoment::AtOnce)
            connect(d, &DateEdit::DateEdited, this, &FieldBinding::WriteIfChanged);
        break;
    }
    case Kind::Label:
        break;
    }
}

bool FieldBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == control && event->type() == QEvent::FocusOut) {
        auto *fe = static_cast<QFocusEvent *>(event);
        // Focus lost to a popup, such as a combo's list, does not write; the event is always
        // passed on unfiltered.
        if (fe->reason() != Qt::PopupFocusReason)
            WriteIfChanged();
    }
    return QObject::eventFilter(watched, event);
}

int FieldBinding::FieldNo() const
{
    if (!table)
        return -1;
    return table->FieldIndex(fieldName);
}

// Tries three answers in order: "new" while inserting, then the value of the first AutoInc field,
// then the current row number. ReloadFrom compares the result to tell whether it is still showing
// the same record.
QVariant FieldBinding::RecordIdentity() const
{
    if (table->State() == DataSetState::Insert)
        return QStringLiteral("new");
    for (int i = 0; i < table->FieldCount(); ++i)
        if (table->FieldDefs[i].type == FieldType::AutoInc)
            return table->Fields(i).Value();
    return table->CurrentRow();
}

bool FieldBinding::HasRecord() const
{
    if (!table || !table->Active())
        return false;
    const DataSetState s = table->State();
    // Editing or inserting counts as having a record even when the table has no rows.
    if (s == DataSetState::Edit || s == DataSetState::Insert)
        return true;
    return table->RecordCount() > 0;
}

QVariant FieldBinding::ControlValue() const
{
    switch (kind) {
    case Kind::Line:
        return static_cast<QLineEdit *>(control.data())->text();
    case Kind::Memo:
        return MemoText(static_cast<QPlainTextEdit *>(control.data()));
    case Kind::Combo:
        return static_cast<QComboBox *>(control.data())->currentText();
    case Kind::Check:
        return static_cast<QCheckBox *>(control.data())->isChecked();
    case Kind::Date:
        return static_cast<DateEdit *>(control.data())->Text();
    case Kind::Label:
        return static_cast<QLabel *>(control.data())->text();
    }
    return QVariant();
}

QVariant FieldBinding::FieldValue(int no) const
{
    TField f = table->Fields(no);
    if (kind == Kind::Check)
        return f.IsNull() ? false : f.AsBoolean();
    if (kind == Kind::Date && f.DataType() == FieldType::DateTime)
        return f.IsNull() ? QString() : DateEdit::DateToText(f.AsDateTime().date());
    return f.AsString();
}

void FieldBinding::ShowValue(const QVariant &v)
{
    // Signals are blocked, so showing a value never triggers the write slots.
    const QSignalBlocker block(control.data());
    // A text shown already is not set again: laying out a long text costs time, and the
    // caret and the selection (the target of "Paste") stay.
    switch (kind) {
    case Kind::Line: {
        auto *e = static_cast<QLineEdit *>(control.data());
        if (e->text() != v.toString())
            e->setText(v.toString());
        break;
    }
    case Kind::Memo: {
        auto *m = static_cast<QPlainTextEdit *>(control.data());
        const QString text = v.toString();
        if (MemoText(m) != text)
            SetMemoText(m, text);
        break;
    }
    case Kind::Combo: {
        auto *c = static_cast<QComboBox *>(control.data());
        const QString text = v.toString();
        // An empty text selects no entry; an unknown text also gives -1 through findText.
        c->setCurrentIndex(text.isEmpty() ? -1 : c->findText(text));
        if (c->isEditable()) {
            const QSignalBlocker blockEdit(c->lineEdit());
            c->setEditText(text);
        }
        break;
    }
    case Kind::Check:
        static_cast<QCheckBox *>(control.data())->setChecked(v.toBool());
        break;
    case Kind::Date: {
        auto *d = static_cast<DateEdit *>(control.data());
        // Blocking the DateEdit does not block its inner line edit, so that is blocked separately.
        const QSignalBlocker blockEdit(d->LineEdit());
        d->SetText(v.toString());
        break;
    }
    case Kind::Label:
        static_cast<QLabel *>(control.data())->setText(v.toString());
        break;
    }
}

// Without a record the control shows empty and takes no input.
void FieldBinding::SetWritable(bool on)
{
    // Labels are never disabled.
    if (kind == Kind::Label)
        return;
    // Disables only an enabled control and re-enables only what it disabled itself, so a control
    // disabled by other code stays disabled.
    if (!on && control->isEnabled()) {
        control->setEnabled(false);
        disabledByBinding = true;
    } else if (on && disabledByBinding) {
        control->setEnabled(true);
        disabledByBinding = false;
    }
}

void FieldBinding::Reload() { ReloadFrom(true, true); }

void FieldBinding::ReloadFrom(bool moved, bool force)
{
    // Returns during Write, which reloads itself afterwards, and during an outer show or a
    // ComboRefill.
    if (!control || writing || showing)
        return;
    showing = true;
    // The value before the show tells whether the user typed over it and whether Shown must be
    // emitted.
    const QVariant before = ControlValue();
    const int no = FieldNo();
    QVariant v;
    int row = -1;
    try {
        if (HasRecord() && no >= 0) {
            v = FieldValue(no);
            row = table->CurrentRow();
        }
    } catch (const std::exception &e) {
        // A field that cannot be read is logged and the control shows empty instead.
        qWarning().noquote() << "showing" << fieldName << ":" << e.what();
    }
    const bool has = v.isValid();
    // Without a record or field, a check box shows false and the others show an empty text.
    if (!has)
        v = kind == Kind::Check ? QVariant(false) : QVariant(QString());
    // A row change counts as a move even when the signal said otherwise. lastRow starts at -2, so
    // the first reload, where row is at least -1, always counts as moved.
    if (row != lastRow)
        moved = true;
    QVariant key;
    try {
        key = has ? RecordIdentity() : QVariant();
    } catch (const std::exception &) {}
    // Same record, same field value: text the user is still typing stays, also when the
    // rows changed around it (a post through another cursor).
    const bool sameRecord = key.isValid() && key == lastKey;
    // For example, the shown value is "Ann" and the user has typed "Bob". Another cursor posts,
    // and DataChanged arrives with the field still "Ann" on the same record key. Then v equals
    // shownField and before differs from shown, so "Bob" stays. On another key, or with force, the
    // field is shown.
    const bool pending = !force && (sameRecord || !moved) && has && v == shownField && before != shown;
    if (!pending) {
        ShowValue(v);
        shown = ControlValue();
        // A fresh show clears a refused value, so the next write compares against the new one.
        failed = QVariant();
    }
    // Updated even when typed text stays, so a later change of the field on the same record
    // replaces the typed text.
    shownField = v;
    // An empty table still takes input: the first write starts its first record.
    SetWritable(has || (table && table->Active()));
    showing = false;
    lastRow = row;
    lastKey = key;
    // Shown is emitted on a move or when the control's value actually changed.
    if (moved || shown != before)
        emit Shown();
}

void FieldBinding::WriteIfChanged()
{
    // Also returns while a ComboRefill holds showing.
    if (!control || writing || showing || kind == Kind::Label || !table || !table->Active())
        return;
    const int no = FieldNo();
    if (no < 0)
        return;
    if (kind == Kind::Date) {
        auto *d = static_cast<DateEdit *>(control.data());
        const QSignalBlocker block(d);
        // The date edit first commits its typed text, with its signals blocked so the commit does
        // not re-enter through EditingFinished.
        d->Commit();
    }
    const QVariant v = ControlValue();
    if (v == shown)
        return;   // the user changed nothing the control can show
    if (failed.isValid() && v == failed)
        return;   // refused already and reported once
    try {
        // Also skipped when the field already holds the value, such as one written by another
        // control.
        if (HasRecord() && v == FieldValue(no))
            return;
    } catch (const std::exception &e) {
        ReportError(QString::fromUtf8(e.what()));
        return;
    }
    Write(v, no);
}

void FieldBinding::Write(const QVariant &v, int no)
{
    // writing makes the reloads raised by the table's signals during the write return early.
    writing = true;
    bool ok = false;
    bool startedEdit = false;
    try {
        if (table->State() == DataSetState::Browse) {
            table->Edit();
            // Only an edit that this call started is undone on refusal.
            startedEdit = true;
        }
        TField f = table->Fields(no);
        switch (kind) {
        case Kind::Check:
            f.SetAsBoolean(v.toBool());
            break;
        case Kind::Date: {
            const QString text = v.toString();
            if (f.DataType() == FieldType::DateTime) {
                // Dates go to DateTime fields at midnight; a text that TextToDate does not read as
                // a valid date clears the field.
                const QDate d = DateEdit::TextToDate(text);
                if (d.isValid())
                    f.SetAsDateTime(QDateTime(d, QTime(0, 0)));
                else
                    f.Clear();
            } else {
                f.SetAsString(text);
            }
            break;
        }
        default:
            f.SetAsString(v.toString());
            break;
        }
        ok = true;
    } catch (const TableError &e) {
        ReportError(e.text);
    } catch (const std::exception &e) {
        ReportError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportError(tr("Unknown error while writing %1").arg(fieldName));
    }
    // A refused write leaves the table as it was; the control keeps what the user typed.
    if (!ok && startedEdit && table && table->State() == DataSetState::Edit && !table->Modified()) {
        try {
            table->Cancel();
        } catch (const std::exception &e) {
            qWarning().noquote() << e.what();
        }
    }
    // A refused value is kept so WriteIfChanged does not retry it; success clears it.
    failed = ok ? QVariant() : v;
    writing = false;
    // writing is cleared first so this reload runs and shows the field as stored.
    if (ok)
        ReloadFrom(false);
}
