#pragma once
// Binds an input control to one field of a table's current record.
// The control shows the field whenever the record moves or changes, and
// writes the field back at its write moment, only when its value differs.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
#include "store/ClientTable.h"
class DateEdit;

enum class WriteMoment {
    AtOnce,      // as the control changes (and on leaving)
    OnLeaving,   // on focus out or Enter
};

class FieldBinding : public QObject {
    Q_OBJECT
public:
    // The binding is a child of the control; binding a control again replaces its binding.
    static FieldBinding *Bind(QLineEdit *edit, TClientTable *table, const QString &field,
                              WriteMoment moment = WriteMoment::OnLeaving);
    static FieldBinding *Bind(QPlainTextEdit *memo, TClientTable *table, const QString &field,
                              WriteMoment moment = WriteMoment::OnLeaving);
    static FieldBinding *Bind(QComboBox *combo, TClientTable *table, const QString &field, WriteMoment moment);
    static FieldBinding *Bind(QCheckBox *check, TClientTable *table, const QString &field,
                              WriteMoment moment = WriteMoment::AtOnce);
    static FieldBinding *Bind(DateEdit *date, TClientTable *table, const QString &field,
                              WriteMoment moment = WriteMoment::OnLeaving);
    static FieldBinding *Bind(QLabel *label, TClientTable *table, const QString &field);

    // The binding of a control (or of the bound control that contains it); null when none.
    static FieldBinding *Of(QWidget *control);

    // The binding under root that writes that field of that table from a one-line text
    // (edits, combo boxes, check boxes, date edits); null when there is none.
    static FieldBinding *WriterOf(QWidget *root, const TClientTable *table, const QString &field);

    // The bound control that has the focus in window writes its value now (a grid cell
    // being edited writes through its column's binding).
    static void CommitFocused(QWidget *window);

    // Where write errors go; by default the error box (ShowErrorBox).
    static void SetErrorHandler(std::function<void(const QString &)> handler);
    static void ReportError(const QString &text);

    QWidget *Control() const { return control; }
    TClientTable *Table() const { return table; }
    QString FieldName() const { return fieldName; }
    WriteMoment Moment() const { return moment; }

    // Whether the table has a current record the control can show and write.
    bool HasRecord() const;

    // Writes the control's value now when it differs from the field (errors go to the handler).
    void WriteIfChanged();
    // Puts the text into the control as if typed and writes it to the current record
    // (check boxes take "True" or "False"; a fixed list only one of its entries).
    // False when the text does not fit the control or the write was refused.
    bool WriteText(const QString &text);

    // Shows the current record's value, without writing and without the control's signals,
    // also over text typed and not yet written.
    void Reload();

    // While code refills a combo box's list: the box's binding neither shows nor writes nor
    // tells (the box's own signals are blocked too), and afterwards the box shows what it
    // showed before, a text typed and not yet written included.
    class ComboRefill {
    public:
        explicit ComboRefill(QComboBox *box);
        ~ComboRefill();
        ComboRefill(const ComboRefill &) = delete;
        ComboRefill &operator=(const ComboRefill &) = delete;

    private:
        QPointer<QComboBox> box;
        QPointer<FieldBinding> binding;
        QString text;
        bool wasShowing = false;
        bool wasBlocked = false;
    };

signals:
    // After the control showed another record or another value of its field
    // (the control's own change signals are blocked while it shows a record).
    void Shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { Line, Memo, Combo, Check, Date, Label };
    FieldBinding(Kind kind, QWidget *control, TClientTable *table, const QString &field, WriteMoment moment);
    static FieldBinding *Attach(FieldBinding *b);
    void Connect();

    int FieldNo() const;   // -1 when the field or the table is missing
    // Which record the table's current record is (its ID; "new" while inserting).
    QVariant RecordIdentity() const;
    QVariant ControlValue() const;       // string for texts, bool for a check box
    QVariant FieldValue(int no) const;   // the field in the same form
    void ShowValue(const QVariant &v);
    void SetWritable(bool on);
    void Write(const QVariant &v, int no);
    // force: shown whatever was typed (an explicit Reload).
    void ReloadFrom(bool moved, bool force = false);

    Kind kind;
    QPointer<QWidget> control;
    QPointer<TClientTable> table;
    QString fieldName;
    WriteMoment moment;
    QVariant shown;        // the control's value right after it last showed the field
    QVariant shownField;   // the field's value it showed then
    QVariant failed;       // a value the table refused (not written again)
    bool writing = false;
    bool showing = false;
    bool disabledByBinding = false;
    int lastRow = -2;
    QVariant lastKey;   // identity of the record shown last
};
