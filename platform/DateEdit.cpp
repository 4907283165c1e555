/*
 * Combines a line edit with a button that opens a calendar pop-up, made on first use. The text is
 * what the control holds; Date() parses it through the datetext helpers each time. lastGood
 * records the last text that was empty or a date. Commit runs on Enter or focus loss: it rewrites
 * a typed date in the helpers' form, empties the control, or restores lastGood. A date picked in
 * the pop-up is written at once. The focus loss the pop-up itself causes does not count as leaving
 * the control.
 */
#include "platform/DateEdit.h"

#include "store/DateText.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>

QString DateEdit::DateToText(const QDate &date) { return datetext::DateToText(date); }

QDate DateEdit::TextToDate(const QString &text)
{
    // Blank text is no date, without asking the helper.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    return datetext::TextToDate(t);
}

DateEdit::DateEdit(QWidget *parent) : QWidget(parent), edit(new QLineEdit(this)), button(new QToolButton(this))
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(edit);
    lay->addWidget(button);
    edit->setObjectName(QStringLiteral("DateText"));
    button->setObjectName(QStringLiteral("CalendarButton"));
    button->setText(QStringLiteral("..."));
    button->setToolTip(tr("Calendar"));
    button->setAccessibleName(tr("Calendar"));
    // The button never takes focus, so clicking it leaves the edit focused and runs no Commit.
    button->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit);
    setFocusPolicy(edit->focusPolicy());

    // The edit's focus loss is caught here to settle typed text.
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::returnPressed, this, [this] {
        Commit();
        emit EditingFinished();
    });
    connect(button, &QToolButton::clicked, this, &DateEdit::ShowCalendar);
}

QCalendarWidget *DateEdit::Calendar()
{
    if (!calendar) {
        // A Qt::Popup window closes itself when the user clicks outside it.
        popup = new QWidget(this, Qt::Popup);
        calendar = new QCalendarWidget(popup);
        auto *pl = new QHBoxLayout(popup);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->addWidget(calendar);
        calendar->setObjectName(QStringLiteral("Calendar"));
        connect(calendar, &QCalendarWidget::clicked, this, &DateEdit::Picked);
        // clicked serves the mouse, activated Enter or a double-click.
        connect(calendar, &QCalendarWidget::activated, this, &DateEdit::Picked);
    }
    return calendar;
}

QDate DateEdit::Date() const { return TextToDate(edit->text()); }

void DateEdit::SetDate(const QDate &date) { SetText(DateToText(date)); }

QString DateEdit::Text() const { return edit->text(); }

void DateEdit::SetText(const QString &text)
{
    edit->setText(text);
    // Text set by code becomes Commit's fallback as it stands, date or not.
    lastGood = text;
}

bool DateEdit::IsEmpty() const { return edit->text().trimmed().isEmpty(); }

void DateEdit::Clear() { SetText(QString()); }

void DateEdit::SetReadOnly(bool on)
{
    edit->setReadOnly(on);
    button->setEnabled(!on);
}

bool DateEdit::IsReadOnly() const { return edit->isReadOnly(); }

void DateEdit::ShowCalendar()
{
    if (edit->isReadOnly())
        return;
    edit->setFocus(Qt::OtherFocusReason);
    const QDate d = Date();
    Calendar();
    {
        // Presetting the date must not fire the calendar's signals.
        const QSignalBlocker block(calendar);
        calendar->setSelectedDate(d.isValid() ? d : QDate::currentDate());
    }
    popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (QScreen *s = screen()) {
        const QRect r = s->availableGeometry();
        // No room below: open above the control. The x bound keeps the pop-up on screen; with a
        // right edge of 1919 and a width of 300, x is at most 1619.
        if (at.y() + popup->height() > r.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
        at.setX(qBound(r.left(), at.x(), qMax(r.left(), r.right() - popup->width())));
    }
    popup->move(at);
    popup->show();
    calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::Picked(const QDate &date)
{
    popup->hide();
    // Focus returns with the pop-up reason, which the filter skips, so picking never runs Commit.
    edit->setFocus(Qt::PopupFocusReason);
    if (!date.isValid() || edit->isReadOnly())
        return;
    SetText(DateToText(date));
    emit DateEdited(date);
}

// A typed text that is no date goes back to the last good text.
void DateEdit::Commit()
{
    const QString t = edit->text();
    // Unchanged text emits nothing.
    if (t == lastGood)
        return;
    if (t.trimmed().isEmpty()) {
        SetText(QString());
        emit DateEdited(QDate());
        return;
    }
    const QDate d = TextToDate(t);
    if (!d.isValid()) {
        // Bypasses SetText: lastGood stays and no signal goes out.
        edit->setText(lastGood);
        return;
    }
    SetText(DateToText(d));
    emit DateEdited(d);
}

bool DateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit && event->type() == QEvent::FocusOut) {
        auto *fe = static_cast<QFocusEvent *>(event);
        // Opening the pop-up takes focus with this reason; only other focus losses commit.
        if (fe->reason() != Qt::PopupFocusReason) {
            Commit();
            emit EditingFinished();
        }
    }
    return QWidget::eventFilter(watched, event);
}
