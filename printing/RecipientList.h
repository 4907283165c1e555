#pragma once
// The recipients of the letters or the labels: one entry per contact the contacts table
// showed when the print window was shown, with its text, its check box and its Tag (the
// contact's ID). The entries are read from the table's rows in place; the table's current
// record does not move.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVector>

class TClientTable;

struct TRecipient {
    QString Text;
    qint64 Tag = 0;
};
using TRecipientEntries = QList<TRecipient>;

// LastName + " - " + FirstName, LastName alone, or no text, for every visible contact.
TRecipientEntries ReadRecipients(const TClientTable &contacts);

class TRecipientList : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int TagRole = Qt::UserRole;

    explicit TRecipientList(QObject *parent = nullptr);

    // New entries, every one unchecked.
    void SetEntries(const TRecipientEntries &entries);
    void SetAllChecked(bool checked);
    int Count() const { return int(entries.size()); }
    QString Text(int i) const { return entries.at(i).Text; }
    qint64 Tag(int i) const { return entries.at(i).Tag; }
    bool Checked(int i) const { return checks.at(i) != 0; }
    void SetChecked(int i, bool checked);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    TRecipientEntries entries;
    QVector<char> checks;
};
