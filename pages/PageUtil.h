#pragma once
// Small helpers the pages share when they build their controls.

#include "store/ClientTable.h"
#include "store/Layouts.h"

#include <QGridLayout>
#include <QLabel>
#include <QString>

template <typename W> W *Named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A caption label in the grid, set as the buddy's label so a screen reader names the field.
inline QLabel *AddCaption(QGridLayout *g, int row, int col, const QString &caption, QWidget *buddy)
{
    auto *l = new QLabel(caption);
    l->setBuddy(buddy);
    buddy->setAccessibleName(QString(caption).remove(QLatin1Char(':')).trimmed());
    g->addWidget(l, row, col);
    return l;
}

// Identity of the table's current record: changes when another record becomes current,
// when a new record is appended and when a new record gets its ID.
inline QString RecordKey(const TClientTable &table)
{
    auto &t = const_cast<TClientTable &>(table);
    if (!t.Active())
        return QStringLiteral("closed");
    const bool inserting = t.State() == DataSetState::Insert;
    const QString id = (t.IsEmpty() && !inserting) ? QString() : t.Fields(layouts::IdField).AsString();
    return QStringLiteral("%1:%2:%3").arg(inserting ? 1 : 0).arg(t.RecNo()).arg(id);
}
