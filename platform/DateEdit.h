#pragma once
// A date entry that can be empty: a line edit and a calendar pop-up button.
// Empty stays empty until the user types or picks a date.

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

class DateEdit : public QWidget {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    // The date as the date-text helper writes and reads it.
    static QString DateToText(const QDate &date);
    static QDate TextToDate(const QString &text);

    QDate Date() const;                // invalid when empty or not a date
    void SetDate(const QDate &date);   // an invalid date empties the control
    QString Text() const;              // the text shown
    void SetText(const QString &text);
    bool IsEmpty() const;
    void Clear();

    void SetReadOnly(bool on);
    bool IsReadOnly() const;

    QLineEdit *LineEdit() const { return edit; }
    QToolButton *CalendarButton() const { return button; }
    QCalendarWidget *Calendar();   // the pop-up's calendar, made when first wanted

    // Settles typed text: a date is written in the usual form, no date goes back.
    void Commit();

    // Opens the calendar pop-up (the button does this); the control takes the focus first.
    void ShowCalendar();

signals:
    void DateEdited(const QDate &date);   // the user picked a date or typed one (invalid: emptied)
    void EditingFinished();               // focus left the control or Enter was pressed

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Picked(const QDate &date);

    QLineEdit *edit;
    QToolButton *button;
    QWidget *popup = nullptr;
    QCalendarWidget *calendar = nullptr;
    QString lastGood;   // the last text that was empty or a date
};
